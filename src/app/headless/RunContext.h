#pragma once
#include "app/headless/ExitStatus.h"
#include "app/headless/HeadlessOptions.h"
#include "app/headless/LinkStream.h"
#include "app/headless/ProgressLine.h"
#include "app/headless/RunFiles.h"
#include "app/headless/StateFolder.h"
#include "cache/DelIECache.h"
#include "cache/WebEngineDataStore.h"
#include "net/CookieFile.h"
#include "net/ProxyChoice.h"
#include "search/OptionsView.h"
#include "search/ProgressFile.h"
#include "search/RunSummary.h"
#include "search/SearchEnvironment.h"
#include "search/engine/EngineProfile.h"
#include "search/engine/PageLinks.h"

#include <exception>
#include <functional>
#include <memory>
#include <string>

class QApplication;
class QTimer;

namespace lt {

class OutputError;

// How the pages of a run reach their sites besides the options: the proxy
// (from --proxy or the environment) and the cookies of --cookies.
struct PageAccess {
    ProxyChoice proxy;
    std::vector<Cookie> cookies;
};

// A search the run drives: the stepped or the parallel one. RunContext
// calls these; the search calls RunContext for everything else.
class SearchRun {
public:
    virtual ~SearchRun() = default;
    // Gets the browser ready for the first page (its data emptied, the
    // cookies of --cookies in it), then calls ready; or ends the run.
    virtual void prepareBrowser(std::function<void()> ready) = 0;
    virtual void start() = 0;
    // Stops as "终止" does: the pages in flight are still read.
    virtual void stop() = 0;
    // Ends the search now, keeping what is done.
    virtual void abandon() = 0;
};

// One run of the command: what both searches share and may use, with
// everything the engine needs alive (the program's profile, in the state
// folder when one is given, the cleaner, where the links go), and the run's
// course: its start, its stop for a signal or a failure, its end and exit
// status.
class RunContext {
public:
    RunContext(const HeadlessOptions& options, const PageAccess& access, QApplication& app,
               const StateFolder& state, RunFiles& runFiles);
    ~RunContext();

    // The search the run drives; before begin().
    void bind(SearchRun& search) { search_ = &search; }
    // Starts or continues the search once the browser is ready. The exit
    // status is known once the event loop has ended (exitCode()).
    void begin();
    // Ctrl-C (SIGINT) stops the search as "终止" does: the pages in flight
    // are still read; a second one ends the command at once without saving.
    // Any other signal that ends a command (SIGTERM, SIGHUP, ...) stops it
    // at once: the pages in flight are left for --continue, what is done
    // is saved, and the run exits with 128 + the signal.
    void interrupt(int signal);
    int exitCode() const { return exitCode_; }

    // Stops at once for a signal, or for the engine's end: exitCode is the
    // run's status.
    void terminate(int exitCode);
    // Stops the search as an interrupt does, for a reason that fails the
    // run: it ends with kFailed, its position saved.
    void stopFailed(const std::string& why);
    // Ends the run with code; save: commit the --save file.
    void end(int code, bool save = true);
    bool ended() const { return ended_; }
    bool interrupted() const { return interrupted_; }
    bool terminating() const { return terminating_; }
    // The status a stopped search ends with: 130 after Ctrl-C, 128 + the
    // signal after another.
    int stopCode() const { return stopCode_; }

    const HeadlessOptions& options() const { return options_; }
    const PageAccess& access() const { return access_; }
    ProgressFile& files() { return files_; }
    // The program's profile, its data store and the cleaner: made on first
    // use (with the options' user agent, headers, certificates and proxy
    // logins), so that a run that loads no page in the engine starts none
    // of it.
    EngineProfile& profile();
    WebEngineDataStore& store();
    Tdelform& cleaner()
    {
        profile();
        return *cleaner_;
    }
    ProgressLine& progress() { return progress_; }
    LinkStream& links() { return links_; }
    RunSummary& summary() { return summary_; }
    // The status of a run that went to its end, from what it read and what
    // failed in it.
    int finishedStatus() const;
    // What a stopped run's summary says goes on with it.
    void setContinueCommand(std::string command) { goOn_ = std::move(command); }
    // Pages a crawl left unread for --max-pages, for the summary.
    void setLeftWaiting(std::int64_t pages) { leftWaiting_ = pages; }

    // The browser of the stepped search made ready: its data emptied and
    // the cookies of --cookies in it.
    void prepareProfile(std::function<void()> ready);
    // What is done once the cookies are in the browser: ready, unless the
    // browser refused one (the run then ends before any page).
    std::function<void(std::vector<Cookie> untaken)> whenCookiesTaken(std::function<void()> ready);

    // Loads the saved filter lists and options (load), then applies those of
    // the command line. Saved files that cannot be read are reported and
    // passed over, unless the run continues the saved search.
    void restoreOptions(OptionsView& options, const std::function<void()>& load);
    // What the controller needs from the machine.
    SearchEnvironment environment();
    // What the search reads of each page: the texts of the links only for
    // the formats that carry them.
    SnapshotOptions snapshotOptions() const;
    // A message on standard error, below the progress line.
    void message(const std::string& text);
    // A message about one line of the list: "line N (address): text", N
    // counted from --line-offset.
    void lineMessage(std::int64_t line, const std::string& address, const std::string& text);
    // What became of a line: into the report and the summary. Raises Error.
    void lineEnded(LineRecord record);
    // The record as lineEnded writes it in the report (numbered from
    // --line-offset, its addresses in the run's form), for a run whose
    // report goes elsewhere (--queue), which adds it to summary() once it
    // counts.
    LineRecord shownRecord(LineRecord record) const;
    // Ends the run when a continued search finds no line after the position
    // in the list at listPath, which had skipped lines before it.
    void endListUsedUp(std::int32_t position, const std::string& listPath, std::int32_t skipped);
    // Ends a continued search that finds its saved search finished: nothing
    // is left after its position.
    void endFinished(std::int64_t position);
    // A refusal of the controller (a window text) in linktrawl's words,
    // naming the list where it is about the list.
    std::string refusalText(const std::string& windowText, const std::string& listPath) const;
    // The search reads its list: a summary is due at the end. A run refused
    // before (no list, no saved search) has nothing to sum up.
    void searchStarted() { started_ = true; }
    // Runs f so that no error crosses the event loop; an error ends the run.
    void guarded(const std::function<void()>& f);
    // A failed output: the progress is saved as of the last page written
    // whole; a closed pipe ends quietly.
    void endOnOutputError(const OutputError& error, OptionsView& options, std::int32_t total);
    // Saves the position while the run goes: the links written so far reach
    // the disk first, then the position (lines from the top whose links are
    // all written) and the options, so that after any kill the run can be
    // continued from it, and nothing before it was lost.
    // withLinks false: the position alone, as the search starts, so that a
    // kill before the first checkpoint leaves this search to continue, not
    // the one saved before it (whose --save file is left as it is).
    void checkpoint(OptionsView& options, std::int32_t position, std::int32_t total, bool withLinks = true);
    // Starts the timer that calls save() every --checkpoint seconds.
    void startCheckpoints(std::function<void()> save);

private:
    // What the closing line says of how the run ended, besides its lines.
    RunEnding ending(int code) const;
    // The options that shape the output, in the state folder for --continue.
    void writeSavedOptions();
    void refuseCookies(const std::vector<Cookie>& untaken);

    const HeadlessOptions& options_;
    QApplication& app_;
    ProgressFile files_;
    const QString engineFolder_;
    // Made in this order, ended in the reverse.
    std::unique_ptr<EngineProfile> profile_;
    std::unique_ptr<WebEngineDataStore> store_;
    std::unique_ptr<Tdelform> cleaner_;
    ProgressLine progress_;
    RunFiles& runFiles_;
    LinkStream links_;
    RunSummary summary_;
    std::string goOn_;
    std::int64_t leftWaiting_ = 0;
    std::int32_t total_ = 0; // the list's lines, as the last checkpoint had them
    const PageAccess& access_;
    SearchRun* search_ = nullptr;
    std::unique_ptr<QTimer> checkpointTimer_;
    double startedAt_ = 0; // seconds on the steady clock
    bool searching_ = false; // the search was started
    bool started_ = false;   // the search reads its list
    bool interrupted_ = false;
    bool terminating_ = false;
    int stopCode_ = kStopped;
    bool failed_ = false;
    bool ended_ = false;
    int exitCode_ = kDone;
};

} // namespace lt
