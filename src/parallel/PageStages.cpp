#include "parallel/PageStages.h"

#include <algorithm>

namespace lt {

std::vector<std::pair<std::string, Ms>> PageStages::durations() const
{
    std::vector<std::pair<std::string, Ms>> out;
    const auto add = [&out](const char* name, Ms from, Ms to) {
        if (from >= 0 && to >= 0)
            out.emplace_back(name, std::max<Ms>(0, to - from));
    };
    add("blank", taken, pageFree);
    add("turn", std::max(taken, pageFree), started);
    // The engine tells a document's commit only when its renderer changes:
    // without it, the document stage runs until it was found parsed.
    add("document", started, committed >= 0 ? committed : parsed);
    if (committed >= 0)
        add("parse", committed, parsed);
    add("ready", parsed >= 0 ? parsed : committed, readAsked);
    add("read", readAsked >= 0 ? readAsked : started, readDone);
    add("leave", readDone, delivered);
    add("total", taken, delivered);
    return out;
}

} // namespace lt
