#include "app/headless/ParallelRun.h"

#include "app/headless/ConsoleStreams.h"
#include "app/headless/EnglishMessages.h"
#include "app/headless/RunSignals.h"

#include "base/Files.h"
#include "search/NetworkCheck.h"
#include "search/RunStart.h"
#include "search/SearchMessages.h"
#include "text/IntegerText.h"

#include <chrono>

namespace lt {

namespace {

ParallelSettings settingsOf(const HeadlessOptions& o)
{
    ParallelSettings s;
    s.jobs = o.jobs.value_or(1);
    s.settleMs = o.settleMs;
    s.timeoutMs = o.timeoutSeconds * 1000;
    s.perSite = o.perSite.value_or(0);
    s.delayMs = o.delayMs;
    s.retries = o.retries;
    s.pageMemoryMiB = o.pageMemoryMiB;
    s.images = o.images;
    s.scroll = o.scroll;
    s.clickSelectors = o.clickSelectors;
    s.scrollRounds = o.scrollRounds;
    return s;
}

} // namespace

ParallelRun::ParallelRun(const HeadlessOptions& options, const PageAccess& access, QApplication& app,
                         const StateFolder& state, RunFiles& runFiles)
    : HeadlessRun(options, access, app, state, runFiles),
      filter_(searchOptions_, options.https ? LinkSchemes::HttpAndHttps : LinkSchemes::Http),
      settings_(settingsOf(options)),
      pool_(profile_, settings_, snapshotOptions(), [](qint64 pid) { return ConsoleStreams::ranOutOfMemory(pid); })
{
    pool_.setDoneHandler([this](int slot, PageOutcome outcome) {
        if (!search_ || ended())
            return;
        try {
            search_->pageDone(slot, std::move(outcome));
        } catch (const OutputError& e) {
            endOnOutputError(e, searchOptions_, total_);
        } catch (const std::exception& e) {
            message(messageNamingFile(e));
            end(kFailed);
        }
    });
    pool_.setEngineLostHandler([this](int signal) { engineLost(signal); });
    QObject::connect(&progressTimer_, &QTimer::timeout, [this] { showProgress(); });
}

ParallelRun::~ParallelRun() = default;

void ParallelRun::prepareBrowser(std::function<void()> ready)
{
    // Every page has a browser context of its own that keeps nothing: it
    // starts empty, with the cookies of --cookies alone.
    pool_.prepare(access().cookies, whenCookiesTaken(std::move(ready)));
}

bool ParallelRun::refuse(const std::string& why)
{
    message(why);
    end(kFailed);
    return false;
}

bool ParallelRun::prepareStart()
{
    searchOptions_.setAddressListPath(options_.readsStandardInput() ? std::string(kStandardInputPath)
                                                                    : absolutePath(options_.listFile));
    if (const auto refusal = RunStart([] { return networkPresenceCheck(); }).refuseStart(searchOptions_.addressListPath()))
        return refuse(inEnglish(refusal->text));
    position_ = 0;
    total_ = options_.listStreamed
        ? 0
        : static_cast<std::int32_t>(countLines(searchOptions_.addressListPath()));
    reader_.open(searchOptions_.addressListPath());
    return true;
}

bool ParallelRun::prepareContinue()
{
    if (const auto refusal = RunStart([] { return networkPresenceCheck(); }).refuseContinue(files_, searchOptions_, position_, total_))
        return refuse(refusalText(refusal->text, searchOptions_.addressListPath()));
    if (*options_.continueAfter != HeadlessOptions::kSavedPosition)
        position_ = *options_.continueAfter;
    position_ = std::max(position_, 0);
    reader_.open(searchOptions_.addressListPath());
    const std::int32_t skipped = RunStart::skipTo(reader_, position_);
    if (reader_.atEof()) {
        endListUsedUp(position_, searchOptions_.addressListPath(), skipped);
        return false;
    }
    return true;
}

void ParallelRun::startSearch()
{
    guarded([this] {
        restoreOptions(searchOptions_, [this] {
            files_.removeLeftovers();
            files_.loadFilterLists(searchOptions_);
            if (files_.progressFileExists())
                files_.loadProgress(searchOptions_, position_, total_);
        });
        if (!(options_.continueAfter ? prepareContinue() : prepareStart()))
            return;
        searchStarted();
        ParallelSearchSink& sink = *this;
        search_ = std::make_unique<ParallelSearch>([this] { return nextAddress(); }, pool_, filter_, sink);
        search_->setAddressCheck(loadProblem);
        progressTimer_.start(500);
        checkpoint(searchOptions_, position_, total_, false);
        if (ended())
            return;
        startCheckpoints([this] { saveCheckpoint(); });
        search_->start(position_);
    });
}

std::optional<std::string> ParallelRun::nextAddress()
{
    if (reader_.atEof())
        return std::nullopt;
    return reader_.readAddress();
}

void ParallelRun::showProgress()
{
    if (!search_)
        return;
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    rate_.record(std::chrono::duration<double>(now).count(), search_->position());
    progress_.show(progressText());
}

std::string ParallelRun::progressText() const
{
    const bool unknown = options_.listStreamed;
    return (std::to_string(std::max(search_->position(), linesEnded_)) + "/" + (unknown ? "?" : intToStr(total_)) + "  found "
                   + std::to_string(links_.count()) + "  loading " + std::to_string(search_->busySlots())
                   + (search_->unreadablePages() ? "  failed " + std::to_string(search_->unreadablePages()) : "")
                   + rate_.describe(unknown ? std::nullopt : std::optional<std::int64_t>(total_)));
}

void ParallelRun::pageHarvested(std::int64_t line, const std::string& location, const std::vector<std::string>& accepted,
                                const std::vector<std::string>& anchorTexts)
{
    progress_.aside([&] { links_.writePage(line, location, accepted, anchorTexts); });
}

void ParallelRun::pageUnreadable(std::int64_t line, const std::string& address, const std::string& error)
{
    lineMessage(line, address, error);
}

std::string ParallelRun::nothingLoaded() const
{
    return "nothing loaded within " + std::to_string(options_.timeoutSeconds) + " seconds";
}

void ParallelRun::pageNotLoaded(std::int64_t line, const std::string& address)
{
    lineMessage(line, address, nothingLoaded());
}

void ParallelRun::lineEnded(const LineRecord& record)
{
    LineRecord r = record;
    if (r.outcome == LineRecord::Outcome::Failed && !r.reason)
        r.reason = nothingLoaded();
    HeadlessRun::lineEnded(std::move(r));
    // The line is drawn again with this one counted: it must not trail the
    // links just written.
    linesEnded_ = record.line;
    progress_.show(progressText());
}

void ParallelRun::pageFailed(std::int64_t line, const std::string& address, const std::string& why)
{
    lineMessage(line, address, why + "; the page it served is harvested");
}

void ParallelRun::saveCheckpoint()
{
    checkpoint(searchOptions_, static_cast<std::int32_t>(search_->position()), total_);
}

void ParallelRun::searchEnded()
{
    progressTimer_.stop();
    try {
        reader_.close();
    } catch (...) {
    }
    saveCheckpoint();
    if (ended())
        return;
    if (interrupted_)
        end(stopCode());
    else if (search_->unreadablePages() > 0)
        end(kSomePagesUnreadable);
    else
        end(kDone);
}

void ParallelRun::stopSearch()
{
    if (search_)
        search_->stop();
    else
        end(kStopped, false);
}

void ParallelRun::abandonSearch()
{
    if (search_)
        search_->abandon();
    else
        end(stopCode(), false);
}

void ParallelRun::engineLost(int signal)
{
    if (ended() || terminating())
        return;
    // A signal to the whole process group reaches the command too; its own
    // handler may not have run yet.
    if (!signal)
        signal = RunSignals::lastCaught();
    message("the browser engine's processes have ended"
            + (signal ? " (signal " + std::to_string(signal) + ")" : std::string())
            + "; the search stops, the pages in flight are left for --continue");
    terminate(signal ? exitStatusOfSignal(signal) : kFailed);
}

} // namespace lt
