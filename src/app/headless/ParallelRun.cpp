/*
 * Runs a search with several pages in flight. The constructor wires the page pool, the optional
 * render proof and the progress timer. start() reads the sitemaps first when asked. startSearch()
 * then restores the saved options, sets up a fresh or continued position, and opens a line source
 * and sink: the local list or crawl frontier with local files, or a queue member. It may wrap the
 * source in a robots gate, then starts the ParallelSearch. Pages the pool finishes go to the
 * search, which reports back through the ParallelSearchSink methods here. searchEnded() closes the
 * sink, and finish() picks the exit status.
 */
#include "app/headless/ParallelRun.h"

#include "app/headless/ConsoleStreams.h"
#include "app/headless/EnglishMessages.h"
#include "app/headless/LocalFilesSink.h"
#include "app/headless/QueueRunSettings.h"
#include "app/headless/RobotsFetch.h"
#include "app/headless/RunSignals.h"

#include "base/Error.h"
#include "base/Files.h"
#include "base/SteadyClock.h"
#include "crawl/CrawlAddress.h"
#include "fetch/ResolveEntry.h"
#include "search/engine/EngineStartup.h"
#include "search/NetworkCheck.h"
#include "search/RunStart.h"
#include "search/SearchMessages.h"
#include "queue/QueueAddress.h"
#include "text/IntegerText.h"

#include <chrono>

namespace lt {

// What a reading over plain HTTP sends: what the engine would.
FetchSettings fetchSettingsOf(const HeadlessOptions& o, const PageAccess& access)
{
    FetchSettings f;
    // An empty --user-agent falls back to the engine's own, so plain readings and engine readings
    // look alike to a site.
    f.userAgent = o.userAgent.empty() ? engineUserAgent() : o.userAgent;
    f.acceptLanguage = engineAcceptLanguage();
    f.headers = o.headers;
    f.cookies = access.cookies;
    f.proxy = access.proxy;
    f.insecure = o.insecure;
    // Each --resolve entry is turned into a resolve rule by resolveEntry, in the order given.
    for (const std::string& entry : o.resolve)
        f.resolve.push_back(resolveEntry(entry));
    // Two plain readings of a page read both ways, for every page of a
    // site the run reads at once.
    f.connectionsPerHost = std::max(FetchSettings::kConnectionsPerHost, 2 * parallelSettingsOf(o).sitePages());
    // For example, with 3 site pages read at once this asks for max(kConnectionsPerHost, 6)
    // connections per host.
    return f;
}

// filter_ is built from searchOptions_, and pool_ is built from settings_. Both are declared
// before them in the class, so they are constructed first; reordering the members would hand over
// objects not yet constructed. The pool reaches the profile through a lambda, so ctx_.profile() is
// read only when the pool asks for it.
ParallelRun::ParallelRun(RunContext& context)
    : ctx_(context),
      filter_(searchOptions_, context.options().https ? LinkSchemes::HttpAndHttps : LinkSchemes::Http),
      settings_(parallelSettingsOf(context.options())),
      pool_([this]() -> EngineProfile& { return ctx_.profile(); }, settings_, ctx_.snapshotOptions(),
            fetchSettingsOf(context.options(), context.access()), [](qint64 pid) { return ConsoleStreams::ranOutOfMemory(pid); })
{
    // Only --render auto has a proof. Otherwise proof_ stays null, and every later use of it
    // checks for that.
    if (settings_.render == ParallelSettings::Render::Auto)
        proof_ = std::make_unique<RenderProof>(RenderProof::Settings{
            settings_.proofPages, ParallelSettings::kProofCheckEvery, ParallelSettings::kProofGiveUp});
    // Outcomes that arrive before search_ exists, or after the run has ended, are dropped. An
    // output error ends the run through endOnOutputError with the known total. Any other exception
    // is shown and ends the run as failed.
    pool_.setDoneHandler([this](int slot, PageOutcome outcome) {
        if (!search_ || ctx_.ended())
            return;
        try {
            search_->pageDone(slot, std::move(outcome));
        } catch (const OutputError& e) {
            ctx_.endOnOutputError(e, searchOptions_, total_);
        } catch (const std::exception& e) {
            ctx_.message(messageNamingFile(e));
            ctx_.end(kFailed);
        }
    });
    pool_.setEngineLostHandler([this](int signal) { engineLost(signal); });
    // The timer is started at 500 ms in startSearch and stopped in searchEnded.
    QObject::connect(&progressTimer_, &QTimer::timeout, [this] { showProgress(); });
}

ParallelRun::~ParallelRun() = default;

void ParallelRun::prepareBrowser(std::function<void()> ready)
{
    // Every page has a browser context of its own that keeps nothing: it
    // starts empty, with the cookies of --cookies alone.
    pool_.prepare(ctx_.access().cookies, ctx_.whenCookiesTaken(std::move(ready)));
}

// Always returns false, so a preparer can return refuse(...). By then the run has ended.
bool ParallelRun::refuse(const std::string& why)
{
    ctx_.message(why);
    ctx_.end(kFailed);
    return false;
}

bool ParallelRun::prepareStart()
{
    // The list is the sitemaps' list when they were read. Otherwise it is standard input when the
    // options read it, and otherwise the list file made absolute.
    searchOptions_.setAddressListPath(!sitemapListPath_.empty()              ? sitemapListPath_
                                      : ctx_.options().readsStandardInput() ? std::string(kStandardInputPath)
                                                                            : absolutePath(ctx_.options().listFile));
    // The check of network presence is passed as a function, so RunStart calls it only if it needs
    // to. A refusal ends the run with its English text.
    if (const auto refusal = RunStart([] { return networkPresenceCheck(); }).refuseStart(searchOptions_.addressListPath()))
        return refuse(inEnglish(refusal->text));
    position_ = 0;
    // A streamed list has no total, so 0 stands for unknown. Otherwise the whole list is counted
    // once before any line is read.
    total_ = ctx_.options().listStreamed
        ? 0
        : static_cast<std::int32_t>(countLines(searchOptions_.addressListPath()));
    reader_.open(searchOptions_.addressListPath());
    return true;
}

bool ParallelRun::prepareContinue()
{
    if (const auto refusal = RunStart([] { return networkPresenceCheck(); }).refuseContinue(ctx_.files(), searchOptions_, position_, total_))
        return refuse(ctx_.refusalText(refusal->text, searchOptions_.addressListPath()));
    // An explicit line number given with continue overrides the position loaded from the saved
    // search; kSavedPosition keeps the loaded one.
    if (*ctx_.options().continueAfter != HeadlessOptions::kSavedPosition)
        position_ = *ctx_.options().continueAfter;
    // A negative position is clamped to 0, so the search starts at the list's start.
    position_ = std::max(position_, 0);
    reader_.open(searchOptions_.addressListPath());
    // A crawl's frontier knows its lines; the list is read again from its
    // start as they are asked for.
    if (crawling())
        return true;
    // Skipping consumes the lines up to position_. If the reader is then at its end, nothing is
    // left: the run is ended as used up, and false tells startSearch to stop.
    const std::int32_t skipped = RunStart::skipTo(reader_, position_);
    if (reader_.atEof()) {
        ctx_.endListUsedUp(position_, searchOptions_.addressListPath(), skipped);
        return false;
    }
    return true;
}

void ParallelRun::start()
{
    const HeadlessOptions& o = ctx_.options();
    // The robots cache takes "linktrawl" as its product token when no user agent is given, and the
    // token of the given user agent otherwise.
    if (o.robots)
        robots_ = std::make_unique<RobotsCache>(o.userAgent.empty() ? "linktrawl" : productToken(o.userAgent),
                                                kRobotsOrigins);
    // The sitemaps are read first: their pages are the run's list.
    if (!o.sitemaps.empty() && !o.continueAfter)
        readSitemaps();
    else
        startSearch();
}

void ParallelRun::readSitemaps()
{
    ctx_.guarded([this] {
        // Sitemap requests go through the same pool as pages, and their robots.txt answers go
        // through fetchRobots. This puts them in each site's turn like any other request of the
        // run.
        sitemaps_ = std::make_unique<SitemapList>(
            ctx_.options(), ctx_.files().folder(),
            [this](FetchRequest request, std::function<void(FetchResponse)> done) {
                pool_.request(std::move(request), std::move(done));
            },
            [this](const std::string& address, std::function<void(RobotsAnswer)> done) {
                fetchRobots(address, [this, address, done = std::move(done)](RobotsAnswer answer) {
                    // Read once a run: --robots finds it known.
                    if (robots_) {
                        // Storing the answer can throw an Error. It is ignored, so the sitemap
                        // list still gets its answer below.
                        try {
                            if (const auto text =
                                    unavailableText(address, robots_->store(crawlAddress(address), answer, steadyMs())))
                                ctx_.message(*text);
                        } catch (const Error&) {
                        }
                    }
                    done(std::move(answer));
                });
            },
            [this](const std::string& text) { ctx_.message(text); });
        sitemaps_->start([this](std::string path, std::exception_ptr failure) {
            // Not from inside the list's own calls: it goes now.
            QMetaObject::invokeMethod(&progressTimer_, [this, path = std::move(path), failure] {
                // Each source the list could not read is counted in the summary before the list is
                // destroyed.
                for (int i = sitemaps_->unread(); i > 0; --i)
                    ctx_.summary().addUnreadSource();
                sitemaps_.reset();
                // A failure is rethrown inside ctx_.guarded, which receives it. The list path is
                // set only when there was no failure.
                ctx_.guarded([&] {
                    if (failure)
                        std::rethrow_exception(failure);
                    sitemapListPath_ = path;
                });
                // If the failure ended the run, the search is not started.
                if (!ctx_.ended())
                    startSearch();
            }, Qt::QueuedConnection);
        });
    });
}

void ParallelRun::startSearch()
{
    ctx_.guarded([this] {
        // The callback loads what a state folder holds: it removes leftovers, loads the filter
        // lists, and loads the saved position and total when a progress file exists.
        ctx_.restoreOptions(searchOptions_, [this] {
            ctx_.files().removeLeftovers();
            ctx_.files().loadFilterLists(searchOptions_);
            if (ctx_.files().progressFileExists())
                ctx_.files().loadProgress(searchOptions_, position_, total_);
        });
        if (!(ctx_.options().continueAfter ? prepareContinue() : prepareStart()))
            return;
        const HeadlessOptions& o = ctx_.options();
        // The scope is made before openLines, because CrawlSource and joinQueue both take scope_.
        if (crawling())
            scope_ = std::make_unique<LinkScope>(*scopeNamed(o.scope), AddressFilter(o.include, o.exclude));
        if (!openLines())
            return;
        ctx_.searchStarted();
        // The search reads from source, which is the plain lines unless the robots gate below
        // wraps them.
        LineSource* source = source_;
        if (o.robots) {
            // The gate holds back lines whose origin has no robots.txt answer yet. It fetches them
            // through fetchRobots, and when answers come it calls resumeSearch.
            gate_ = std::make_unique<RobotsGate>(
                *source, *robots_, [this](const std::string& address, RobotsGate::Done done) {
                    fetchRobots(address, std::move(done));
                },
                [] { return steadyMs(); },
                [this] { resumeSearch(); }, [this](const std::string& text) { ctx_.message(text); });
            source = gate_.get();
            // A redirect is a request too: each hop is judged as a line is.
            pool_.setRedirectCheck([this](const std::string& address) -> std::optional<LoadFailure> {
                std::string why;
                // Allowed lets the hop through. Disallowed fails it with the reason. Pending, and
                // any verdict not listed, fails it as waiting for robots.txt.
                switch (gate_->verdict(address, &why)) {
                case RobotsGate::Verdict::Allowed:
                    return std::nullopt;
                case RobotsGate::Verdict::Disallowed:
                    return keptOutFailure(address, why);
                case RobotsGate::Verdict::Pending:
                    break;
                }
                return robotsPendingFailure(address);
            });
        }
        search_ = std::make_unique<ParallelSearch>(*source, pool_, filter_, static_cast<ParallelSearchSink&>(*this));
        search_->setAddressCheck(loadProblem);
        search_->setReading(settings_.render, proof_.get(), settings_.extendsPages());
        if (proof_)
            pool_.setRunsRoute([proof = proof_.get()](const std::string& address, Reading routed, const FetchAnswer& a) {
                return proof->routeRuns(address, routed, a.runsFingerprint, a.runsCode);
            });
        search_->setStages(ctx_.options().stages);
        // A continued search keeps what its sites proved.
        if (proof_ && ctx_.options().continueAfter && fileExists(proofPath())) {
            std::string text;
            int err = 0;
            try {
                if (readWholeFile(proofPath(), text, err))
                    proof_->load(text);
            } catch (const Error& e) {
                ctx_.message(std::string(e.what()) + "; it is gathered again");
            }
        }
        progressTimer_.start(500);
        // Opening the sink may end the run. The search is then not started.
        sink_->open(position_);
        if (ctx_.ended())
            return;
        search_->start(position_);
    });
}

std::optional<std::string> ParallelRun::nextAddress()
{
    // nullopt tells the list, crawl or queue source that the list is used up.
    if (reader_.atEof())
        return std::nullopt;
    return reader_.readAddress();
}

void ParallelRun::showProgress()
{
    if (!search_)
        return;
    // The rate is fed the seconds since the steady clock's epoch together with the search's
    // position, so it can derive lines per second between calls.
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    rate_.record(std::chrono::duration<double>(now).count(), search_->position());
    ctx_.progress().show(progressText());
}

std::string ParallelRun::progressText() const
{
    // With a streamed list, a crawl or a queue, the line count is not fixed, so the total shows as
    // "?" and the rate gets no total.
    const bool unknown = ctx_.options().listStreamed || crawling() || !ctx_.options().queueAddress.empty();
    // For example: "120/500  found 3400  loading 8". "  failed 2" is added only when some pages
    // were unreadable, then the rate's text. The position is the larger of the search's position
    // and linesEnded_, so it never trails a record already written.
    return (std::to_string(std::max(search_->position(), linesEnded_)) + "/" + (unknown ? "?" : intToStr(total_)) + "  found "
                   + std::to_string(ctx_.links().count()) + "  loading " + std::to_string(search_->busySlots())
                   + (search_->unreadablePages() ? "  failed " + std::to_string(search_->unreadablePages()) : "")
                   + rate_.describe(unknown ? std::nullopt : std::optional<std::int64_t>(total_)));
}

bool ParallelRun::openLines()
{
    const HeadlessOptions& o = ctx_.options();
    if (!o.queueAddress.empty())
        return joinQueue();
    // A fresh crawl deletes the database and its -wal and -shm files, so no frontier of an earlier
    // crawl is picked up. A continued crawl keeps them.
    if (crawling()) {
        // A new crawl begins its frontier afresh.
        if (!o.continueAfter)
            for (const char* end : {"", "-wal", "-shm"})
                deleteFile(crawlPath() + end);
        frontier_ = std::make_unique<SqliteFrontier>(crawlPath(), FrontierSettings{o.depth, o.maxPages});
        // The crawl's seeds come from the list through nextAddress. Its frontier then adds the
        // pages found, up to the depth.
        lines_ = std::make_unique<CrawlSource>(*frontier_, *scope_, o.depth, [this] { return nextAddress(); });
    } else {
        lines_ = std::make_unique<ListSource>([this] { return nextAddress(); });
    }
    // search_ does not exist yet. The position lambda reads it only when the sink calls it.
    files_ = std::make_unique<LocalFilesSink>(
        ctx_, LocalFilesSink::Parts{searchOptions_, total_, [this] { return search_->position(); }, frontier_.get(),
                                    proof_.get(), proofPath(), [this] { saveLearnt(); }});
    source_ = lines_.get();
    sink_ = files_.get();
    // What earlier runs on the state folder learnt; a queue run's is the
    // server's.
    loadLearnt();
    return true;
}

bool ParallelRun::joinQueue()
{
    const HeadlessOptions& o = ctx_.options();
    // jobs is the number of pool slots, so the queue leases as many lines as this process can load
    // at once.
    QueueMember::Settings s;
    s.run = queueRunSettings(o, searchOptions_);
    s.processName = processName();
    s.jobs = settings_.slotCount();
    s.scope = scope_.get();
    s.format = QueueSink::Format{o.format, o.lineOffset,
                                 [this](LineRecord r) { return ctx_.shownRecord(std::move(r)); },
                                 [this](const LineRecord& r) { ctx_.summary().add(r); },
                                 [this](std::string_view a) { return ctx_.links().form(a); }};
    try {
        // Tasks from the queue's thread are posted to answers_ with a queued connection, so they
        // run on this object's thread.
        queue_ = std::make_unique<QueueMember>(
            o.queueAddress, std::move(s), [this] { return nextAddress(); },
            [this](QueueMember::Task task) {
                QMetaObject::invokeMethod(&answers_, std::move(task), Qt::QueuedConnection);
            },
            QueueMember::Hooks{[this] { resumeSearch(); }, [this](std::exception_ptr e) { queueFailed(e); },
                               [this](const std::string& text) { ctx_.message(text); }});
    } catch (...) {
        // If the member cannot be built, the failure is reported like any later queue failure, and
        // false ends openLines.
        queueFailed(std::current_exception());
        return false;
    }
    // The proof and what pages learn of addresses are the run's: each
    // process adds to them and learns from them.
    if (proof_)
        sharedProof_ = std::make_unique<SharedProof>(*proof_, *queue_);
    // Addresses are shared with every queue run; the proof is shared only when there is one.
    sharedAddresses_ = std::make_unique<SharedAddresses>(pool_.knowledge(), *queue_);
    source_ = &queue_->source();
    sink_ = &queue_->sink();
    return true;
}

void ParallelRun::queueFailed(std::exception_ptr e)
{
    // Once the run has ended, later failures are not reported again.
    if (ctx_.ended())
        return;
    try {
        std::rethrow_exception(e);
    } catch (const RunRefused& refused) {
        ctx_.message(std::string(refused.what()) + " (see linktrawl --help)");
        // A refused run ends with the usage status.
        ctx_.end(kUsage);
    } catch (const std::exception& failure) {
        // libpq's messages run over lines.
        std::string why = messageNamingFile(failure);
        // Each run of newlines and tabs becomes "; ", except a run starting at the last character,
        // which is removed. For example, "a\n\tb\n" becomes "a; b".
        for (std::size_t at; (at = why.find_first_of("\n\t")) != std::string::npos;)
            why.replace(at, why.find_first_not_of("\n\t", at) - at, at + 1 < why.size() ? "; " : "");
        ctx_.message("the queue at " + shownQueueAddress(ctx_.options().queueAddress) + ": " + asClause(why)
                     + (search_ ? "; the lines this process held go to others when their leases run out" : ""));
        ctx_.end(kFailed);
    }
}

void ParallelRun::pageHarvested(std::int64_t line, const std::string& location, const std::vector<std::string>& accepted,
                                const std::vector<std::string>& anchorTexts)
{
    sink_->page(line, location, accepted, anchorTexts);
}

void ParallelRun::pageUnreadable(std::int64_t line, const std::string& address, const std::string& error)
{
    // Line numbers are shown as the sink numbers them, so local and queue runs each show their
    // own.
    ctx_.lineMessage(sink_->shownLine(line), address, error);
}

std::string ParallelRun::nothingLoaded() const
{
    return "nothing loaded within " + std::to_string(ctx_.options().timeoutSeconds) + " seconds";
}

void ParallelRun::pageNotLoaded(std::int64_t line, const std::string& address)
{
    ctx_.lineMessage(sink_->shownLine(line), address, nothingLoaded());
}

void ParallelRun::lineEnded(const LineRecord& record)
{
    LineRecord r = record;
    // A failed line with no reason is given "nothing loaded within N seconds". The record passed
    // in is copied, so it is not changed.
    if (r.outcome == LineRecord::Outcome::Failed && !r.reason)
        r.reason = nothingLoaded();
    sink_->ended(std::move(r));
    // After each line, what this process has learnt of addresses is offered to the queue.
    if (sharedAddresses_)
        sharedAddresses_->shareNews();
    // The line is drawn again with this one counted: it must not trail the
    // links just written.
    linesEnded_ = record.line;
    // Drawn at once, rather than waiting for the next tick of the timer.
    ctx_.progress().show(progressText());
}

void ParallelRun::pageFailed(std::int64_t line, const std::string& address, const std::string& why)
{
    ctx_.lineMessage(sink_->shownLine(line), address, why + "; the page it served is harvested");
}

void ParallelRun::fetchRobots(const std::string& address, RobotsGate::Done done)
{
    // The timeout is widened to 64 bits before the multiplication; for example, 30 seconds becomes
    // 30000 ms. The same figure is given to robotsAnswerOf.
    const Ms timeoutMs = std::int64_t{ctx_.options().timeoutSeconds} * 1000;
    pool_.request(robotsRequest(address, timeoutMs), [done = std::move(done), timeoutMs](FetchResponse r) {
        done(robotsAnswerOf(r, timeoutMs));
    });
}

void ParallelRun::resumeSearch()
{
    // The errors are handled the same way as in the pool's done handler.
    if (!search_ || ctx_.ended())
        return;
    try {
        search_->resume();
    } catch (const OutputError& e) {
        ctx_.endOnOutputError(e, searchOptions_, total_);
    } catch (const std::exception& e) {
        ctx_.message(messageNamingFile(e));
        ctx_.end(kFailed);
    }
}

bool ParallelRun::crawling() const
{
    // A positive depth or a positive page limit each makes the run a crawl. A page limit alone is
    // enough.
    return ctx_.options().depth > 0 || ctx_.options().maxPages > 0;
}

std::string ParallelRun::crawlPath() const
{
    return ctx_.files().folder() + kCrawlFileName;
}

std::string ParallelRun::proofPath() const
{
    return ctx_.files().folder() + kProofFileName;
}

void ParallelRun::loadLearnt()
{
    const std::string path = ctx_.files().folder() + kLearntFileName;
    std::string text;
    int err = 0;
    try {
        // A missing file, or a read that returns false, leaves the knowledge empty without a
        // message.
        if (fileExists(path) && readWholeFile(path, text, err))
            pool_.knowledge().load(text);
    } catch (const Error& e) {
        // A file that cannot be read or loaded is reported, and the run goes on learning from
        // scratch.
        ctx_.message(std::string(e.what()) + "; they are learnt again");
    }
}

void ParallelRun::saveLearnt()
{
    // Nothing is saved once the run has ended.
    if (ctx_.ended())
        return;
    try {
        // Written atomically, so a reader never sees a half-written file. A failure is only shown,
        // and the run goes on.
        writeFileAtomic(ctx_.files().folder() + kLearntFileName, pool_.knowledge().save(), WriteErrors::CannotCreate);
    } catch (const std::exception& e) {
        ctx_.message(messageNamingFile(e) + "; what the run learnt of its addresses is not kept");
    }
}

void ParallelRun::searchEnded()
{
    // Stopped first, so no progress line is drawn while the sink closes.
    progressTimer_.stop();
    // A queue run's list is read on the queue's thread until it is left.
    sink_->close([this] { finish(); });
}

void ParallelRun::finish()
{
    try {
        // Errors from closing the list are ignored; the end is decided below.
        reader_.close();
    } catch (...) {
    }
    if (ctx_.ended())
        return;
    if (frontier_)
        ctx_.setLeftWaiting(frontier_->leftWaiting());
    // A continued search that found nothing after its position was done.
    if (ctx_.options().continueAfter && ctx_.summary().lines() == 0 && !ctx_.interrupted()) {
        // The finished position is shown in the list's numbering, with lineOffset added.
        ctx_.endFinished(search_->position() + ctx_.options().lineOffset);
        return;
    }
    ctx_.end(ctx_.interrupted() ? ctx_.stopCode() : ctx_.finishedStatus());
}

void ParallelRun::stop()
{
    if (search_)
        search_->stop();
    else
        ctx_.end(kStopped, false);
}

void ParallelRun::abandon()
{
    // Like stop(), but the run ends with the stop code the context gives.
    if (search_)
        search_->abandon();
    else
        ctx_.end(ctx_.stopCode(), false);
}

void ParallelRun::engineLost(int signal)
{
    // When the run has already ended, or the context is terminating, the loss is expected and is
    // not reported.
    if (ctx_.ended() || ctx_.terminating())
        return;
    // A signal to the whole process group reaches the command too; its own
    // handler may not have run yet.
    if (!signal)
        signal = RunSignals::lastCaught();
    ctx_.message("the browser engine's processes have ended"
            + (signal ? " (signal " + std::to_string(signal) + ")" : std::string())
            + "; the search stops, the pages in flight are left for --continue");
    // The exit status follows the signal when one is known; otherwise the run ends as failed.
    ctx_.terminate(signal ? exitStatusOfSignal(signal) : kFailed);
}

} // namespace lt
