#pragma once
#include "load/LoadFailure.h"
#include "parallel/Ask.h"
#include "parallel/LoadWaits.h"
#include "parallel/PageReadiness.h"
#include "parallel/PlainPhase.h"
#include "parallel/ParallelSettings.h"
#include "parallel/RendererFault.h"
#include "parallel/RetryAfterPhase.h"
#include "parallel/RetryPolicy.h"
#include "parallel/ScrollPhase.h"
#include "parallel/SlotAction.h"
#include "parallel/SlotPage.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace lt {

// The life of one slot's page loads, with the time passed in: when a load
// starts looking at its page, when it is read, what its failures and a lost
// renderer mean, and how its page is left clean for the next line. Every
// wait has a bound, so every line ends, read or given up, within
// ParallelSettings::lineBoundMs() of its first start:
// - a load is read once the readiness rule says so, or at --timeout as it
//   stands (stopped first), or once it settled after its load event when it
//   showed no document of its own (a download, a 204);
// - the renderer must answer every look and the reading within the link
//   wait, or it has hung and is ended;
// - a failure is tried again after a pause as RetryPolicy says, a 429 or
//   503 after the Retry-After its page gives (asked within a bound);
// - after every line, read or not, the page shows a blank document before
//   the next line loads (SlotPage).
// With --scroll or --click, a page that was read goes on in rounds
// (ScrollPhase) within its --timeout. Every wait is a deadline of one table
// (LoadWaits), from which both tick() and nextWake() read.
class PageLoad {
public:
    // slot: which of the pages loading at once it is, for the readiness
    // rule. plainOnly: the slot has no page on the engine; it reads over
    // plain HTTP alone.
    PageLoad(const ParallelSettings& settings, PageReadiness& readiness, int slot = 0, bool plainOnly = false);

    // The slot takes a line, to be read as reading says; it waits for its
    // turn (start()).
    void take(std::string address, Reading reading = Reading::Browser, Ms now = 0);
    bool hasLine() const { return stage_ != Stage::None; }
    const std::string& address() const { return address_; }
    // The line waits for its turn or its pause to end.
    bool waiting() const { return stage_ == Stage::Waiting; }
    // The page shows nothing of an earlier line: a load may start on it.
    bool pageFree() const { return page_.clean(); }
    // Whether a load may start: the line waits, and its page is free when
    // the browser reads it.
    bool startable() const { return stage_ == Stage::Waiting && (fetchesFirst() || page_.clean()); }
    // Starts the load; only when startable().
    void start(Ms now);

    // What the engine tells of the slot's page.
    void tick(Ms now);
    // The load event of the line's navigation, or of one the page made.
    void documentLoaded(Ms now);
    // A document was committed or the page moved to another renderer: a
    // look or reading asked before may never be answered.
    void documentChanged(Ms now);
    // The page began a navigation of its own (a refresh, a script).
    void movedOn(Ms now);
    void loadFailed(const LoadFailure& failure, Ms now);
    void probed(std::uint64_t ticket, const ProbeAnswer& answer, Ms now);
    void readDone(std::uint64_t ticket, ReadResult result, Ms now);
    // seconds: what the Retry-After asks for; nothing when absent or unreadable.
    void retryAfterRead(std::uint64_t ticket, std::optional<std::int64_t> seconds, Ms now);
    void blankShown(std::uint64_t ticket, Ms now);
    void advanced(std::uint64_t ticket, const RoundMoves& moves, Ms now);
    void fetched(std::uint64_t ticket, FetchAnswer answer, Ms now);
    // A plain reading that waited for its own turn (SlotAction::ownTurn) went.
    void fetchSent(Ms now) { plain_.sent(now); }
    // how: Ended, Crashed, or OverMemory when it ran out of memory.
    void rendererEnded(Ms now, RendererLoss how = RendererLoss::Ended);
    void overMemory(Ms now);
    // The search stops: a line that waits out a retry's pause, or would
    // load again, is given back undone (PageOutcome::undone); one in the
    // renderer, or handed out and waiting for its first turn, is still read.
    void stopping(Ms now);
    // The engine can start no renderer for the slot: nothing more is asked
    // of its page, and its line is given back undone.
    bool lost() const { return page_.lost(); }
    // How a page routed Proof or Http is read once its plain reading shows
    // what it runs (RenderProof::routeRuns).
    using RunsRoute = std::function<Reading(const std::string& address, Reading routed, const FetchAnswer& plain)>;
    void setRunsRoute(RunsRoute route) { runsRoute_ = std::move(route); }

    // When tick() has something to do, at the latest.
    std::optional<Ms> nextWake() const;
    SlotEffects takeEffects() { return std::exchange(effects_, {}); }
    // Where the slot stands, in words.
    std::string stateName() const;

private:
    enum class Stage { None, Waiting, Loading, Reading, Asking, Advancing, Fetching, AwaitingPlain };

    // The deadlines of the load as it stands.
    LoadWaits waits() const;
    void fire(LoadWait wait, Ms now);
    void act(SlotAction::Kind kind, std::uint64_t ticket = 0);
    // No question put to the page is waited for.
    void dropAsks()
    {
        probe_.drop();
        read_.drop();
        retryAfter_.drop();
    }
    std::uint64_t ask() { return ++tickets_; }
    SlotPage::Tickets tickets() { return [this] { return ask(); }; }
    void probe(Ms now);
    void read(Ms now, bool atDeadline);
    void loadAgainFrom(Ms now);
    void waitAgain(Ms until);
    void pause(Ms now, std::optional<std::int64_t> retryAfter);
    void deliver(PageOutcome outcome, Ms now);
    void advance(Ms now);
    void askPlain(int readings, Ms now, bool ownTurn = false);
    // The line's plain reading came: what it decides (ReadingPolicy).
    void plainRead(Ms now);
    void goOnInBrowser(Ms now);
    // Its next start reads the page over HTTP: every line not for the
    // browser alone is read so first.
    bool fetchesFirst() const { return reading_ != Reading::Browser && !plain_.answered(); }
    void deliverPlain(const PlainPage& page, Ms now);
    void waitForRound(Ms now);
    void deliverRounds(Ms now);
    void giveUp(const std::string& why, Ms now);
    void giveBack(Ms now);
    // A new page lost its renderer before it showed anything: whether the
    // engine has now lost the slot for good (its line is given back).
    bool startLost(Ms now);
    void blankLost(Ms now);
    void leavePage(Ms now) { page_.leave(now, tickets(), effects_.actions); }
    void renewed(Ms now, bool replace = false) { page_.renew(now, tickets(), effects_.actions, replace); }
    void endRenderer(Ms now) { page_.end(now, effects_.actions); }
    LineStage lineStage() const;
    // waitedMs: how long the renderer was waited for, for the report.
    void lose(RendererLoss loss, Ms now, int waitedMs = 0);
    void applyFault(const FaultVerdict& verdict, Ms now);
    std::string reported(const LoadFailure& failure) const;
    // Ends the line unread by choice (robots.txt disallows where it redirects).
    void keepOut(const LoadFailure& failure, Ms now);
    Ms deadline() const { return attemptStart_ + settings_.timeoutMs; }
    int readWaitMs() const { return settings_.readWaitMs(linksSeen_); }

    const ParallelSettings& settings_;
    PageReadiness& readiness_;
    int slot_;
    RetryPolicy retry_;
    bool plainOnly_;
    SlotEffects effects_;
    std::uint64_t tickets_ = 0;

    Stage stage_ = Stage::None;
    SlotPage page_;
    std::string address_;
    Reading reading_ = Reading::Browser;
    std::string whyBrowser_; // a line for HTTP that only the browser reads
    std::string whyHttp_;    // a line for both ways read over HTTP alone
    bool continuing_ = false; // its plain reading came, the browser's is next
    RunsRoute runsRoute_;
    PlainPhase plain_;
    RetryAfterPhase retryAfter_;
    PageStages stages_;
    int loads_ = 0;        // loads of the line started
    int failedTries_ = 0;  // loads of the line that failed
    int endedUnder_ = 0;   // renderers that ended under the line
    std::optional<LoadFailure> failure_;

    Ms attemptStart_ = 0;
    std::optional<Ms> loadedAt_; // the load event of the current navigation
    std::int64_t linksSeen_ = 0; // by the last look at the page
    bool readAtDeadline_ = false;
    bool deadlineReread_ = false;
    Ask probe_;
    Ms nextProbeAt_ = 0;
    Ask read_;
    // Once the first reading is in and the page goes on in rounds.
    std::optional<ScrollPhase> scroll_;
    bool stopping_ = false;
};

} // namespace lt
