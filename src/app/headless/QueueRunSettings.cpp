#include "app/headless/QueueRunSettings.h"

#include "app/headless/RunOptionsText.h"

#include <unistd.h>

namespace lt {

RunSettings queueRunSettings(const HeadlessOptions& o, const OptionsView& search)
{
    std::vector<std::string> lines = outputShapingOptions(o);
    if (search.ownSiteOption())
        lines.push_back("--own-site");
    if (search.filterOption()) {
        lines.push_back("--filter");
        for (const auto& [list, name] : {std::pair{FilterList::MustContain, "--contain "},
                                         std::pair{FilterList::MustNotContain, "--not-contain "}})
            for (int i = 0; i < search.filterLineCount(list); ++i)
                lines.push_back(name + search.filterLine(list, i));
    }
    RunSettings s;
    s.name = o.queueRun;
    for (const std::string& l : lines)
        s.description += l + "\n";
    s.options = s.description;
    s.crawl = FrontierSettings{o.depth, o.maxPages};
    s.leaseMs = Ms{o.leaseSeconds} * 1000;
    return s;
}

std::string processName()
{
    char host[256] = {};
    if (gethostname(host, sizeof host - 1) != 0)
        host[0] = '\0';
    return std::string(host[0] ? host : "localhost") + ":" + std::to_string(getpid());
}

} // namespace lt
