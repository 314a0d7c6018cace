#include "app/headless/QueueMember.h"

#include "app/headless/RunOptionsText.h"

#include <unistd.h>

namespace lt {

namespace {

// A claim that found no line free is made again after this.
constexpr int kPauseMs = 500;

} // namespace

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

QueueMember::QueueMember(const std::string& address, const RunSettings& settings,
                         std::function<std::optional<std::string>()> list, int ahead, const LinkScope* scope,
                         Hooks hooks)
    : hooks_(std::move(hooks)),
      session_(std::make_unique<PgSession>(address)),
      member_(joinRun(*session_, settings, processName())),
      list_(std::make_unique<ListLoader>(*session_, member_, std::move(list))),
      claims_(std::make_unique<LineClaims>(*session_, member_)),
      source_(QueueSource::Requests{[this](int max, bool afterPause) { claim(max, afterPause); },
                                    [this](LineResult r) {
                                        {
                                            std::lock_guard<std::mutex> lock(resultsMutex_);
                                            results_.push_back(std::move(r));
                                        }
                                        thread_.run([this] { storeResults(); });
                                    }},
              ahead, scope, settings.crawl.maxDepth),
      thread_([this](QueueThread::Task task) { QMetaObject::invokeMethod(&context_, std::move(task), Qt::QueuedConnection); },
              [this](std::exception_ptr e) { hooks_.failed(e); })
{
    // The first batch of the list at once: a list that is not the run's is
    // refused before the search starts.
    listWhole_ = !list_->step();
    QObject::connect(&renewTimer_, &QTimer::timeout, &context_, [this] { thread_.run([this] { claims_->renew(); }); });
    renewTimer_.start(static_cast<int>(std::max<Ms>(member_.settings.leaseMs / 3, 100)));
}

QueueMember::~QueueMember()
{
    renewTimer_.stop();
    thread_.finish();
}

void QueueMember::claim(int max, bool afterPause)
{
    auto go = [this, max] {
        if (leaving_)
            return;
        auto lines = std::make_shared<std::vector<ClaimedLine>>();
        auto done = std::make_shared<bool>(false);
        thread_.run(
            [this, max, lines, done] {
                // The list goes in a batch a claim, and on while nothing is
                // free and it has more.
                if (!listWhole_)
                    listWhole_ = !list_->step();
                for (;;) {
                    *lines = claims_->claim(max);
                    if (!lines->empty() || listWhole_)
                        break;
                    listWhole_ = !list_->step();
                }
                if (lines->empty())
                    *done = claims_->runDone();
            },
            [this, lines, done] {
                if (leaving_)
                    return;
                source_.claimed(std::move(*lines), *done);
                hooks_.resume();
            });
    };
    if (afterPause)
        QTimer::singleShot(kPauseMs, &context_, go);
    else
        go();
}

void QueueMember::storeResults()
{
    std::vector<LineResult> batch;
    {
        std::lock_guard<std::mutex> lock(resultsMutex_);
        batch.swap(results_);
    }
    claims_->complete(batch);
}

void QueueMember::leave(std::function<void()> done)
{
    leaving_ = true;
    source_.stop();
    renewTimer_.stop();
    thread_.run(
        [this] {
            storeResults();
            claims_->giveBack();
        },
        std::move(done));
}

} // namespace lt
