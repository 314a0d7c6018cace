#include "app/headless/RunContext.h"

#include "app/headless/CommandFiles.h"
#include "app/headless/ConsoleStreams.h"
#include "app/headless/RecordAddresses.h"
#include "app/headless/EnglishMessages.h"
#include "app/headless/RunOptionsText.h"
#include "app/headless/RunSignals.h"

#include "base/Error.h"
#include "base/Files.h"
#include "search/Interval.h"
#include "search/LinkOutput.h"
#include "search/NetworkCheck.h"
#include "search/SearchMessages.h"

#include <QApplication>
#include <chrono>
#include <QThread>
#include <QTimer>
#include <csignal>
#include <unistd.h>

namespace lt {

namespace {

std::string joinLines(const std::vector<std::string>& lines)
{
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i)
            text += '\n';
        text += lines[i];
    }
    return text;
}

QString engineFolder(const StateFolder& state)
{
    return state.engineFolder().empty() ? EngineProfile::defaultFolder()
                                        : QString::fromStdString(state.engineFolder());
}

} // namespace

RunContext::RunContext(const HeadlessOptions& options, const PageAccess& access, QApplication& app,
                         const StateFolder& state, RunFiles& runFiles)
    : options_(options), app_(app), files_(state.filesFolder()), engineFolder_(engineFolder(state)),
      progress_(options.quiet ? ProgressLine(ConsoleStreams::err(), false)
                              : ProgressLine::forTerminal(ConsoleStreams::err(), ConsoleStreams::errDescriptor(),
                                                          runFiles.linksDescriptor(ConsoleStreams::out()))),
      runFiles_(runFiles), links_(runFiles.linksDescriptor(ConsoleStreams::out()), options.format, options.saveFile),
      access_(access)
{
    links_.setLineOffset(options.lineOffset);
    links_.setUris(options.uris);
    if (runFiles.continuesOutput())
        links_.continueFile();
    startedAt_ = std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

EngineProfile& RunContext::profile()
{
    // Made when a page first needs the engine: a run that reads every page
    // over HTTP starts none of its processes.
    if (profile_)
        return *profile_;
    profile_ = std::make_unique<EngineProfile>(engineFolder_);
    if (!options_.userAgent.empty())
        profile_->setUserAgent(options_.userAgent);
    profile_->setRequestHeaders(options_.headers);
    profile_->setAcceptsUntrustedCertificates(options_.insecure);
    profile_->setProxyLogins(access_.proxy.logins);
    QObject::connect(profile_.get(), &EngineProfile::proxyLoginRefused, [this](const QString& host, bool loginGiven) {
        stopFailed(loginGiven ? "the proxy " + host.toStdString() + " refused the user name and password"
                              : "the proxy " + host.toStdString()
                                  + " asks for a user name and password: give them as "
                                    "--proxy http://USER:PASSWORD@HOST:PORT");
    });
    store_ = std::make_unique<WebEngineDataStore>(profile_->profile());
    cleaner_ = std::make_unique<Tdelform>(*store_);
    return *profile_;
}

WebEngineDataStore& RunContext::store()
{
    profile();
    return *store_;
}

void RunContext::begin()
{
    search_->prepareBrowser([this] {
        if (ended())
            return;
        searching_ = true;
        search_->start();
    });
}

void RunContext::prepareProfile(std::function<void()> ready)
{
    // Emptied before the cookies go in: an HTTP cache the engine clears
    // once its network is up (which putting cookies in brings) holds the
    // next page loads until they time out. The search's own cleaning then
    // finds it empty.
    if (!access_.cookies.empty())
        cleaner().clean();
    // The first page must already send them: the store takes them in the
    // background, and tells of each one it has.
    profile().addCookies(access_.cookies, whenCookiesTaken(std::move(ready)));
}

std::function<void(std::vector<Cookie>)> RunContext::whenCookiesTaken(std::function<void()> ready)
{
    return [this, ready = std::move(ready)](std::vector<Cookie> untaken) {
        if (ended())
            return;
        if (!untaken.empty()) {
            refuseCookies(untaken);
            return;
        }
        ready();
    };
}

void RunContext::refuseCookies(const std::vector<Cookie>& untaken)
{
    message(cookieLineMessage(options_.cookieFile, untaken.front(), "the browser does not take this cookie"));
    end(kFailed, false);
}

RunContext::~RunContext() = default;

void RunContext::restoreOptions(OptionsView& options, const std::function<void()>& load)
{
    try {
        load();
    } catch (const Error& e) {
        if (options_.continueAfter)
            throw;
        message("saved settings not used: " + messageNamingFile(e));
    }
    // The stepped search takes its step from --interval, a continued one
    // too; the parallel search has no step: the saved one stays for the window.
    if (options_.interval)
        options.setInterval(*options_.interval);
    if (!options_.continueAfter) {
        options.setOwnSiteOption(options_.ownSite);
        options.setFilterOption(options_.filter);
    }
    if (options_.mustContain)
        options.setFilterText(FilterList::MustContain, joinLines(*options_.mustContain));
    if (options_.mustNotContain)
        options.setFilterText(FilterList::MustNotContain, joinLines(*options_.mustNotContain));
}

SearchEnvironment RunContext::environment()
{
    SearchEnvironment env;
    env.pause = [](int ms) { QThread::msleep(static_cast<unsigned long>(ms)); };
    env.cleanCache = [this] { cleaner().clean(); };
    env.networkCheck = [] { return networkPresenceCheck(); };
    return env;
}

SnapshotOptions RunContext::snapshotOptions() const
{
    return SnapshotOptions{options_.format != OutputFormat::Text, options_.deep};
}

void RunContext::interrupt(int signal)
{
    if (signal != SIGINT) {
        terminate(exitStatusOfSignal(signal));
        return;
    }
    if (interrupted_) {
        if (terminating_)
            return;
        // A second Ctrl-C: end now, nothing more is saved.
        message("interrupted");
        end(kStopped, false);
        return;
    }
    interrupted_ = true;
    if (!searching_) {
        // Still waiting for the cookies: nothing to save.
        end(kStopped, false);
        return;
    }
    search_->stop();
}

void RunContext::terminate(int exitCode)
{
    // timeout(1) and service managers may send their signal more than once.
    if (terminating_ || ended_)
        return;
    terminating_ = true;
    interrupted_ = true;
    stopCode_ = exitCode;
    if (!searching_) {
        end(exitCode, false);
        return;
    }
    search_->abandon();
}

void RunContext::stopFailed(const std::string& why)
{
    if (failed_ || ended_)
        return;
    failed_ = true;
    message(why + "; the search stops");
    if (interrupted_)
        return;
    interrupted_ = true;
    if (!searching_) {
        end(kFailed, false);
        return;
    }
    search_->stop();
}

void RunContext::message(const std::string& text)
{
    progress_.clear();
    say(text);
}

void RunContext::lineMessage(std::int64_t line, const std::string& address, const std::string& text)
{
    message("line " + std::to_string(line + options_.lineOffset) + " (" + quotedAddress(address)
            + "): " + asClause(text));
}

LineRecord RunContext::shownRecord(LineRecord record) const
{
    record.line += options_.lineOffset;
    if (record.from && *record.from > 0)
        *record.from += options_.lineOffset;
    if (record.reason)
        record.reason = asClause(*record.reason);
    showRecordAddresses(record, options_.uris);
    return record;
}

int RunContext::finishedStatus() const
{
    return finishedRunStatus(RunTally{summary_.read(), summary_.failures()});
}

void RunContext::lineEnded(LineRecord record)
{
    record = shownRecord(std::move(record));
    summary_.add(record);
    runFiles_.report(record);
}

void RunContext::endListUsedUp(std::int32_t position, const std::string& listPath, std::int32_t skipped)
{
    // A list read once from standard input that ends before the position is
    // not the list that was searched: the user forgot to give it again.
    if (listPath == kStandardInputPath && skipped < position) {
        message("standard input has no line after " + std::to_string(position)
                + "; a search whose list came from standard input goes on with that list given there again");
        end(kFailed);
        return;
    }
    if (!options_.quiet)
        message(inEnglish(msg::kListUsedUp) + ": it has no line after " + std::to_string(position));
    end(kDone);
}

void RunContext::endFinished(std::int64_t position)
{
    // This says all there is: no summary of no lines.
    started_ = false;
    if (!options_.quiet)
        message("the saved search was finished: its " + groupedNumber(position)
                + (position == 1 ? " line was" : " lines were") + " all done, nothing is left to continue");
    end(kDone);
}

std::string RunContext::refusalText(const std::string& windowText, const std::string& listPath) const
{
    if (windowText == msg::kListMissing)
        return inEnglish(windowText) + ": " + listPath;
    return inEnglish(windowText);
}

void RunContext::guarded(const std::function<void()>& f)
{
    try {
        f();
    } catch (const std::exception& e) {
        message(messageNamingFile(e));
        end(kFailed);
    }
}

void RunContext::endOnOutputError(const OutputError& error, OptionsView& options, std::int32_t total)
{
    const auto written = static_cast<std::int32_t>(error.firstUnwrittenLine() - 1);
    try {
        files_.writeFilterLists(options);
        files_.writeProgress(options, written, total);
    } catch (const std::exception& e) {
        message(messageNamingFile(e));
    }
    if (error.readerGone()) {
        end(kReaderGone);
        return;
    }
    message(std::string(error.what()) + "; the search stopped, its position (" + std::to_string(written)
            + ") is saved");
    end(kFailed);
}

void RunContext::checkpoint(OptionsView& options, std::int32_t position, std::int32_t total, bool withLinks)
{
    try {
        if (withLinks)
            links_.checkpoint(position + 1);
        // Their lengths at this position are noted before the position is
        // saved: a continued search cuts them back to it.
        runFiles_.checkpoint(position);
        files_.writeFilterLists(options);
        // A new search's options, before its position: a continued one
        // goes on with them.
        if (!withLinks && !options_.continueAfter)
            writeSavedOptions();
        files_.writeProgress(options, position, total);
        total_ = total;
    } catch (const OutputError& e) {
        endOnOutputError(e, options, total);
    } catch (const std::exception& e) {
        // A run that cannot save its position would lose the whole of it to
        // a kill: it stops now rather than hours later.
        message(messageNamingFile(e) + "; the search stopped, its position cannot be saved");
        end(kFailed);
    }
}

void RunContext::writeSavedOptions()
{
    std::string text;
    for (const std::string& line : outputShapingOptions(options_))
        text += line + "\n";
    writeFileAtomic(files_.folder() + kOptionsFileName, text, WriteErrors::CannotCreate);
}

RunEnding RunContext::ending(int code) const
{
    RunEnding e;
    e.leftWaiting = leftWaiting_;
    // Stopped by a signal, its position saved: not a failure, nor the end.
    if (!interrupted_ || failed_ || code != stopCode_)
        return e;
    const std::optional<SavedSearch> saved = savedSearch(files_.folder());
    if (!saved)
        return e;
    e.stoppedAfter = saved->position + options_.lineOffset;
    if (!options_.listStreamed && options_.depth == 0 && options_.queueAddress.empty() && total_ > 0)
        e.total = total_ + options_.lineOffset;
    e.goOn = goOn_;
    return e;
}

void RunContext::startCheckpoints(std::function<void()> save)
{
    checkpointTimer_ = std::make_unique<QTimer>();
    QObject::connect(checkpointTimer_.get(), &QTimer::timeout, [this, save = std::move(save)] {
        if (!ended_)
            save();
    });
    checkpointTimer_->start(options_.checkpointSeconds * 1000);
}

void RunContext::end(int code, bool save)
{
    if (ended_)
        return;
    ended_ = true;
    if (checkpointTimer_)
        checkpointTimer_->stop();
    progress_.clear();
    // A reader that went away (| head) is told nothing more.
    if (started_ && !options_.quiet && code != kReaderGone) {
        const double now =
            std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
        say(summary_.describe(now - startedAt_, ending(code)));
    }
    // A stop for a failure saves what was done, and fails all the same.
    exitCode_ = failed_ && code != kReaderGone ? kFailed : code;
    if (save) {
        try {
            links_.commitSave();
        } catch (const std::exception& e) {
            message(messageNamingFile(e));
            exitCode_ = kFailed;
        }
    }
    QTimer::singleShot(0, &app_, [this] { app_.exit(exitCode_); });
}

} // namespace lt
