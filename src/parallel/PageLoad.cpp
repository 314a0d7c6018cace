/*
 * Drives one slot's line through its stages: take() resets it, start() reads over plain HTTP or
 * navigates, looks repeat until the readiness rule or a deadline asks for a reading, and the
 * reading is delivered, goes on in scroll rounds, or loads again. Each engine event or due
 * deadline only moves stage_ and pushes actions or an outcome into effects_. Questions carry
 * tickets from ask(), and each answer is checked against the ticket that was asked.
 */
#include "parallel/PageLoad.h"

#include <utility>

namespace lt {

PageLoad::PageLoad(const ParallelSettings& settings, PageReadiness& readiness, int slot, bool plainOnly)
    : settings_(settings), readiness_(readiness), slot_(slot), retry_(settings.retries), plainOnly_(plainOnly)
{
}

void PageLoad::act(SlotAction::Kind kind, std::uint64_t ticket)
{
    effects_.actions.push_back(SlotAction{kind, ticket, {}});
}

void PageLoad::take(std::string address, Reading reading, Ms now)
{
    // Every per-line field is reset here; the fields of one try (attemptStart_, the looks, the
    // rounds) are reset by start() instead.
    stages_ = PageStages{};
    stages_.taken = now;
    // A page already blank when the line comes is free from the moment it is taken.
    if (page_.clean())
        stages_.pageFree = now;
    address_ = std::move(address);
    reading_ = reading;
    whyBrowser_.clear();
    whyHttp_.clear();
    continuing_ = false;
    plain_.clear();
    stage_ = Stage::Waiting;
    loads_ = 0;
    failedTries_ = 0;
    endedUnder_ = 0;
    failure_.reset();
}

void PageLoad::start(Ms now)
{
    // A stopping search still reads a line handed out before the stop, but
    // loads none again; one that goes on in the browser after its plain
    // reading is no new load.
    if (!startable() || (stopping_ && loads_ > 0 && !continuing_))
        return;
    attemptStart_ = now;
    stages_.started = now;
    // -1 marks a stage not reached in this try; each is stamped only while still negative, so the
    // first time counts.
    stages_.committed = stages_.parsed = stages_.readAsked = stages_.readDone = -1;
    // Clears continuing_ either way; a start that continues a plain reading in the browser counts
    // no new load, so both readings make one try.
    if (!std::exchange(continuing_, false))
        ++loads_;
    // Lines not for the browser alone read over HTTP first; the browser state below is left as it
    // is until a later start.
    if (fetchesFirst()) {
        stage_ = Stage::Fetching;
        failure_.reset();
        askPlain(1, now);
        return;
    }
    stage_ = Stage::Loading;
    page_.loads();
    loadedAt_.reset();
    linksSeen_ = 0;
    readAtDeadline_ = false;
    deadlineReread_ = false;
    failure_.reset();
    dropAsks();
    scroll_.reset();
    // The first look comes one probe interval after the navigation is asked.
    nextProbeAt_ = now + ParallelSettings::kProbeMs;
    effects_.actions.push_back(SlotAction{SlotAction::Kind::Navigate, 0, address_});
    // A second plain reading beside the browser's tells a page that differs
    // from itself (a clock, an advertisement); the site sees it
    // as a request of its own, in its own turn.
    if (reading_ == Reading::Both)
        askPlain(1, now, true);
}

LoadWaits PageLoad::waits() const
{
    LoadWaits w;
    page_.addWaits(w);
    // Stuck lies one millisecond past the try's bound, e.g. a start at 10000 and a bound of 60000
    // give 70001.
    if (lineStage() != LineStage::Away)
        w.set(LoadWait::Stuck, attemptStart_ + settings_.attemptBoundMs() + 1);
    switch (stage_) {
    case Stage::Loading:
        w.set(LoadWait::Timeout, deadline());
        if (scroll_)
            scroll_->addWaits(w, false);
        // An open look waits for its answer within the link wait; only when none is open is the
        // next look scheduled.
        if (probe_.open())
            w.set(LoadWait::ProbeAnswer, probe_.due(settings_.linkWaitMs()));
        else
            w.set(LoadWait::NextProbe, nextProbeAt_);
        break;
    case Stage::Reading:
        w.set(LoadWait::ReadAnswer, read_.due(readWaitMs()));
        break;
    case Stage::Asking:
        retryAfter_.addWaits(w);
        break;
    case Stage::Advancing:
        w.set(LoadWait::Timeout, deadline());
        scroll_->addWaits(w, true);
        break;
    case Stage::Fetching:
    case Stage::AwaitingPlain:
        plain_.addWaits(w);
        break;
    case Stage::None:
    case Stage::Waiting:
        break;
    }
    return w;
}

void PageLoad::tick(Ms now)
{
    // waits() is rebuilt after each firing, since each can change the stage; a lost blank page
    // goes before an ended renderer, and only one of the two fires per tick.
    if (waits().due(LoadWait::PageBlank, now))
        blankLost(now);
    else if (waits().due(LoadWait::RendererEnd, now))
        fire(LoadWait::RendererEnd, now);
    // Stuck ends the line outright, so nothing after it fires in the same tick.
    if (waits().due(LoadWait::Stuck, now)) {
        fire(LoadWait::Stuck, now);
        return;
    }
    // Only the first due wait from Timeout on fires; others still due fire on the next tick, read
    // from the state this one left.
    if (const std::optional<LoadWait> due = waits().firstDue(LoadWait::Timeout, now))
        fire(*due, now);
}

std::optional<Ms> PageLoad::nextWake() const
{
    return waits().earliest();
}

void PageLoad::fire(LoadWait wait, Ms now)
{
    switch (wait) {
    case LoadWait::PageBlank:
        blankLost(now);
        break;
    case LoadWait::RendererEnd:
        // An ended renderer that never said so: a new page.
        renewed(now, true);
        break;
    case LoadWait::Stuck: {
        // Unreachable by the rules of the other waits; a line must end all
        // the same.
        const std::string state = stateName();
        endRenderer(now);
        giveUp("stuck while " + state, now);
        break;
    }
    case LoadWait::Timeout:
        // The page is read as it stands; scrolling may go on under the
        // reading, which takes what the rounds' log holds.
        if (scroll_)
            scroll_->cutShort();
        read(now, true);
        break;
    case LoadWait::RoundRead:
        read(now, false);
        break;
    case LoadWait::ProbeAnswer:
    case LoadWait::RoundMoves:
        lose(RendererLoss::Hung, now);
        break;
    case LoadWait::NextProbe:
        probe(now);
        break;
    case LoadWait::ReadAnswer:
        lose(RendererLoss::Hung, now, readWaitMs());
        break;
    case LoadWait::RetryAfter:
        pause(now, std::nullopt);
        break;
    case LoadWait::PlainAnswer:
        if (stage_ == Stage::Fetching) {
            giveUp("no plain answer within " + ParallelSettings::seconds(settings_.timeoutMs + PlainPhase::kAnswerGraceMs),
                   now);
        } else if (stage_ == Stage::AwaitingPlain) {
            // Read by the browser, compared when its plain readings came.
            stage_ = Stage::None;
            effects_.outcome = plain_.merged();
        }
        break;
    case LoadWait::Count:
        break;
    }
}

void PageLoad::probe(Ms now)
{
    // Each look gets a fresh ticket, so an answer to an earlier look is ignored by probed().
    probe_.put(ask(), now);
    act(SlotAction::Kind::Probe, probe_.ticket);
}

void PageLoad::read(Ms now, bool atDeadline)
{
    if (atDeadline) {
        // Nothing changes under the reading.
        act(SlotAction::Kind::Stop);
        readAtDeadline_ = true;
    }
    stage_ = Stage::Reading;
    probe_.drop();
    read_.put(ask(), now);
    if (stages_.readAsked < 0)
        stages_.readAsked = now;
    act(scroll_ ? SlotAction::Kind::ReadSince : SlotAction::Kind::Read, read_.ticket);
}

void PageLoad::loadAgainFrom(Ms now)
{
    // The document went away or another comes: it is waited for as the
    // load's own is.
    stage_ = Stage::Loading;
    read_.drop();
    loadedAt_.reset();
    // nextProbeAt_ set to now makes the next tick look at once instead of after a probe interval.
    nextProbeAt_ = now;
}

void PageLoad::documentLoaded(Ms now)
{
    if (stage_ == Stage::Loading)
        loadedAt_ = now;
}

void PageLoad::documentChanged(Ms now)
{
    // Only the first commit of the try is stamped.
    if (stage_ == Stage::Loading && stages_.committed < 0)
        stages_.committed = now;
    // A look open across a commit may never be answered, so it is dropped and the next asked at
    // once; a reading in flight is taken as Gone under its own ticket.
    if (stage_ == Stage::Loading && probe_.open()) {
        probe_.drop();
        nextProbeAt_ = now;
    } else if (stage_ == Stage::Advancing) {
        waitForRound(now);
    } else if (stage_ == Stage::Reading) {
        readDone(read_.ticket, ReadResult{ReadResult::Kind::Gone, {}, {}, {}, {}, {}}, now);
    }
}

void PageLoad::movedOn(Ms now)
{
    // The new navigation's load event has not come yet, so the earlier one no longer counts for
    // settling.
    if (stage_ == Stage::Loading) {
        loadedAt_.reset();
    } else if (stage_ == Stage::Advancing) {
        // A press that navigates: the next document is waited for.
        loadedAt_.reset();
        waitForRound(now);
    } else if (stage_ == Stage::Reading && now < deadline()) {
        loadAgainFrom(now);
    }
}

void PageLoad::probed(std::uint64_t ticket, const ProbeAnswer& answer, Ms now)
{
    // Answers to an earlier ticket, or that come after the stage moved on, are ignored.
    if (stage_ != Stage::Loading || !probe_.answeredBy(ticket))
        return;
    probe_.drop();
    nextProbeAt_ = now + ParallelSettings::kProbeMs;
    if (answer.document == ProbeDocument::Watched) {
        linksSeen_ = answer.probe.links;
        if (answer.probe.parsed && stages_.parsed < 0)
            stages_.parsed = now;
    }
    // settled: e.g. with a load event at 1000 and a settle of 500, a look at 1400 is not settled
    // and one at 1600 is.
    const bool settled = loadedAt_ && now - *loadedAt_ >= settings_.noDocumentSettleMs();
    switch (answer.document) {
    case ProbeDocument::Earlier:
        // Loaded and settled, and still the blank page: the navigation
        // showed no document of its own (a download, a 204).
    case ProbeDocument::Unwatched:
        if (settled)
            read(now, false);
        break;
    case ProbeDocument::Watched:
        if (readiness_.ready(slot_, answer.probe, now, loadedAt_.has_value()))
            read(now, false);
        break;
    }
}

void PageLoad::readDone(std::uint64_t ticket, ReadResult result, Ms now)
{
    if (stage_ != Stage::Reading || !read_.answeredBy(ticket))
        return;
    read_.drop();
    if (stages_.readDone < 0)
        stages_.readDone = now;
    // During rounds a good reading either goes on to another round or ends them with what they
    // gathered.
    if (scroll_ && result.kind == ReadResult::Kind::Read) {
        if (scroll_->another(result, now, readAtDeadline_))
            advance(now);
        else
            deliverRounds(now);
        return;
    }
    // Gone is cut short here only once the deadline reread was spent; before that the switch below
    // loads again or rereads.
    if (scroll_ && (result.kind == ReadResult::Kind::Unreadable || now >= deadline())
        && (result.kind != ReadResult::Kind::Gone || deadlineReread_)) {
        // What the rounds gathered stands.
        scroll_->cutShort();
        deliverRounds(now);
        return;
    }
    switch (result.kind) {
    case ReadResult::Kind::Read: {
        // A page read at its deadline, an error page and a navigation
        // without a document of its own have no rounds.
        if (!readAtDeadline_ && !failure_)
            scroll_ = ScrollPhase::begin(settings_, deadline(), result, now);
        if (scroll_) {
            advance(now);
            return;
        }
        PageOutcome outcome;
        outcome.location = std::move(result.location);
        outcome.links = std::move(result.links);
        outcome.anchorTexts = std::move(result.anchorTexts);
        if (!result.contentType.empty() && !outcome.location.empty())
            outcome.contentType = std::move(result.contentType);
        outcome.timedOut = readAtDeadline_;
        if (failure_)
            outcome.failure = reported(*failure_);
        deliver(std::move(outcome), now);
        break;
    }
    case ReadResult::Kind::Unreadable:
        giveUp(result.error, now);
        break;
    case ReadResult::Kind::Gone:
        // Gone before the deadline loads again; the first Gone after it rereads once at the
        // deadline, and a second delivers an empty outcome marked timed out.
        if (now < deadline()) {
            loadAgainFrom(now);
        } else if (!std::exchange(deadlineReread_, true)) {
            read(now, true);
        } else {
            PageOutcome outcome;
            outcome.timedOut = true;
            deliver(std::move(outcome), now);
        }
        break;
    }
}

void PageLoad::waitAgain(Ms until)
{
    stage_ = Stage::Waiting;
    dropAsks();
    scroll_.reset();
    // The line stays with the slot until its pause ends at until, while siteFreed is raised for
    // its site.
    effects_.waitsUntil = until;
    effects_.siteFreed = true;
}

void PageLoad::deliver(PageOutcome outcome, Ms now)
{
    outcome.tries = loads_;
    // ms runs from the last try's start, and is 0 when no load started.
    outcome.ms = loads_ > 0 ? now - attemptStart_ : 0;
    if (failure_ && failure_->kind == LoadFailure::Kind::HttpStatus)
        outcome.httpStatus = failure_->code;
    outcome.via = reading_;
    outcome.whyBrowser = whyBrowser_;
    outcome.whyHttp = whyHttp_;
    stages_.delivered = now;
    outcome.stages = stages_;
    dropAsks();
    scroll_.reset();
    effects_.siteFreed = true;
    leavePage(now);
    // Read both ways: the browser's outcome waits for its plain readings.
    if (reading_ == Reading::Both && !outcome.error && !outcome.keptOut && !outcome.undone && !outcome.toBrowser
        && plain_.asked()) {
        stage_ = Stage::AwaitingPlain;
        plain_.hold(std::move(outcome));
        // If every plain reading is already in, the merged outcome goes out at once rather than at
        // the next tick.
        if (plain_.complete())
            fire(LoadWait::PlainAnswer, now);
        return;
    }
    stage_ = Stage::None;
    effects_.outcome = std::move(outcome);
}

void PageLoad::keepOut(const LoadFailure& failure, Ms now)
{
    PageOutcome outcome;
    outcome.keptOut = failure.words;
    deliver(std::move(outcome), now);
}

void PageLoad::giveUp(const std::string& why, Ms now)
{
    PageOutcome outcome;
    outcome.error = why;
    deliver(std::move(outcome), now);
}

void PageLoad::giveBack(Ms now)
{
    // A line already delivered, or held for its plain readings, has nothing to give back.
    if (stage_ == Stage::None || stage_ == Stage::AwaitingPlain)
        return;
    PageOutcome outcome;
    outcome.undone = true;
    deliver(std::move(outcome), now);
}

void PageLoad::stopping(Ms now)
{
    stopping_ = true;
    // A line with no load yet is still read, as start() allows its first load even while stopping.
    if (stage_ == Stage::Waiting && loads_ > 0 && !continuing_)
        giveBack(now);
}

void PageLoad::advance(Ms now)
{
    stage_ = Stage::Advancing;
    probe_.drop();
    effects_.actions.push_back(scroll_->askMoves(ask(), now));
}

void PageLoad::advanced(std::uint64_t ticket, const RoundMoves& moves, Ms now)
{
    if (stage_ != Stage::Advancing || !scroll_->answers(ticket))
        return;
    // Moves done: the round is waited for as a load is; otherwise the rounds end with what they
    // hold.
    if (scroll_->movesDone(moves))
        waitForRound(now);
    else
        deliverRounds(now);
}

void PageLoad::waitForRound(Ms now)
{
    // Waited for as a load is: its data requests answered, its links
    // settled since the round's moves ended.
    stage_ = Stage::Loading;
    probe_.drop();
    nextProbeAt_ = now + ParallelSettings::kProbeMs;
    scroll_->awaitPage(now);
}

void PageLoad::deliverRounds(Ms now)
{
    PageOutcome outcome = scroll_->outcome();
    scroll_.reset();
    deliver(std::move(outcome), now);
}

std::string PageLoad::stateName() const
{
    // The names follow the order of Stage, indexed by its value, so a stage added there needs its
    // name here.
    static const char* const stages[] = {"free",      "waiting for its turn", "loading", "being read",
                                         "asking for its Retry-After", "scrolling", "read over HTTP",
                                         "waiting for its plain reading"};
    return std::string(stages[static_cast<int>(stage_)]) + page_.name();
}

} // namespace lt
