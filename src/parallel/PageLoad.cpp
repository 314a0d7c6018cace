#include "parallel/PageLoad.h"
#include "parallel/ReadingPolicy.h"

#include <algorithm>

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
    stages_ = PageStages{};
    stages_.taken = now;
    if (page_ == Page::Clean)
        stages_.pageFree = now;
    address_ = std::move(address);
    reading_ = reading;
    whyBrowser_.clear();
    whyHttp_.clear();
    continuing_ = false;
    plain_.clear();
    held_.reset();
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
    stages_.committed = stages_.parsed = stages_.readAsked = stages_.readDone = -1;
    if (!std::exchange(continuing_, false))
        ++loads_;
    if (fetchesFirst()) {
        stage_ = Stage::Fetching;
        failure_.reset();
        askPlain(1, now);
        return;
    }
    stage_ = Stage::Loading;
    page_ = Page::Dirty;
    loadedAt_.reset();
    linksSeen_ = 0;
    readAtDeadline_ = false;
    deadlineReread_ = false;
    failure_.reset();
    probeTicket_ = readTicket_ = askTicket_ = 0;
    scroll_.reset();
    nextProbeAt_ = now + ParallelSettings::kProbeMs;
    effects_.actions.push_back(SlotAction{SlotAction::Kind::Navigate, 0, address_});
    // A second plain reading beside the browser's tells a page that differs
    // from itself (a clock, an advertisement); the site sees it
    // as a request of its own, in its own turn.
    if (reading_ == Reading::Both)
        askPlain(1, now, true);
}

void PageLoad::askPlain(int readings, Ms now, bool ownTurn)
{
    for (SlotAction& a : plain_.ask(readings, address_, now, settings_.timeoutMs, [this] { return ask(); }, ownTurn))
        effects_.actions.push_back(std::move(a));
}

void PageLoad::fetched(std::uint64_t ticket, FetchAnswer answer, Ms now)
{
    if (!plain_.take(ticket, std::move(answer)))
        return;
    if (stage_ == Stage::Fetching)
        stages_.readDone = now;
    if (stage_ == Stage::Fetching)
        plainRead(now);
    else if (stage_ == Stage::AwaitingPlain && plain_.complete())
        fire(LoadWait::PlainAnswer, now);
}

void PageLoad::plainRead(Ms now)
{
    FetchAnswer& a = plain_.first();
    if (a.failure && a.failure->kind == LoadFailure::Kind::KeptOut) {
        keepOut(*a.failure, now);
        return;
    }
    if (a.failure) {
        failure_ = a.failure;
        ++failedTries_;
        if (failure_->transient && RetryPolicy::tooLong(a.retryAfter)) {
            failure_->words += " (Retry-After " + std::to_string(*a.retryAfter) + " seconds, longer than "
                + std::to_string(RetryPolicy::kMaxRetryAfterSeconds) + " seconds)";
            failure_->transient = false;
        }
        if (retry_.triesAgain(*failure_, failedTries_)) {
            const std::optional<std::int64_t> retryAfter = a.retryAfter;
            plain_.clear();
            pause(now, retryAfter);
            return;
        }
    }
    // What a page runs may have proved itself on its site, or be new to its
    // proved kind.
    if ((reading_ == Reading::Proof || reading_ == Reading::Http) && a.kind == FetchAnswer::Kind::Page && a.runs
        && runsRoute_)
        reading_ = runsRoute_(address_, reading_, a);
    const ReadingPolicy::Step step = ReadingPolicy::afterPlain(settings_.render, reading_, a);
    switch (step.kind) {
    case ReadingPolicy::Step::Kind::Fail:
        giveUp(a.kind == FetchAnswer::Kind::Failed && failure_ ? reported(*failure_) : step.why, now);
        return;
    case ReadingPolicy::Step::Kind::Browser:
        whyBrowser_ = step.why;
        reading_ = Reading::Browser;
        goOnInBrowser(now);
        return;
    case ReadingPolicy::Step::Kind::BothWays:
        reading_ = Reading::Both;
        goOnInBrowser(now);
        return;
    case ReadingPolicy::Step::Kind::Deliver:
        reading_ = Reading::Http;
        whyBrowser_ = step.why;
        whyHttp_ = step.whyHttp;
        deliverPlain(a.page, now);
        return;
    }
}

void PageLoad::goOnInBrowser(Ms now)
{
    if (plainOnly_) {
        // A slot without a page hands the line to the search for one that
        // has, with the reading it is to get.
        PageOutcome outcome;
        outcome.toBrowser = true;
        deliver(std::move(outcome), now);
        return;
    }
    // In its turn, on a clean page; the plain reading is kept.
    continuing_ = true;
    waitAgain(now);
}

void PageLoad::deliverPlain(const PlainPage& page, Ms now)
{
    PageOutcome outcome;
    outcome.location = page.location;
    outcome.links = page.links;
    outcome.anchorTexts = page.anchorTexts;
    if (failure_)
        outcome.failure = reported(*failure_);
    plain_.tellStatusAndType(outcome);
    deliver(std::move(outcome), now);
}

LoadWaits PageLoad::waits() const
{
    LoadWaits w;
    if (page_ == Page::Blanking)
        w.set(LoadWait::PageBlank, blankAskedAt_ + ParallelSettings::kBlankWaitMs);
    if (page_ == Page::Ending)
        w.set(LoadWait::RendererEnd, endAskedAt_ + ParallelSettings::kRendererEndWaitMs);
    if (lineStage() != LineStage::Away)
        w.set(LoadWait::Stuck, attemptStart_ + settings_.attemptBoundMs() + 1);
    switch (stage_) {
    case Stage::Loading:
        w.set(LoadWait::Timeout, deadline());
        if (scroll_)
            scroll_->addWaits(w, false);
        if (probeTicket_ != 0)
            w.set(LoadWait::ProbeAnswer, probeAskedAt_ + settings_.linkWaitMs());
        else
            w.set(LoadWait::NextProbe, nextProbeAt_);
        break;
    case Stage::Reading:
        w.set(LoadWait::ReadAnswer, readAskedAt_ + readWaitMs());
        break;
    case Stage::Asking:
        w.set(LoadWait::RetryAfter, askedAt_ + ParallelSettings::kRetryAfterWaitMs);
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
    if (waits().due(LoadWait::PageBlank, now))
        blankLost(now);
    else if (waits().due(LoadWait::RendererEnd, now))
        fire(LoadWait::RendererEnd, now);
    if (waits().due(LoadWait::Stuck, now)) {
        fire(LoadWait::Stuck, now);
        return;
    }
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
        act(SlotAction::Kind::ReplacePage);
        renewed(now);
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
            PageOutcome outcome = std::move(*held_);
            held_.reset();
            if (plain_.answered() && plain_.first().kind == FetchAnswer::Kind::Page) {
                const FetchAnswer& a = plain_.first();
                outcome.plain = a.page;
                outcome.plainUnstable = plain_.unstable();
                outcome.plainRunsNothing = !a.runs;
                outcome.plainRuns = a.runsFingerprint;
                outcome.plainCode = a.runsCode;
                // An error status the engine did not tell (its page never
                // finished loading) is known from the plain reading.
                if (!outcome.httpStatus && a.failure && a.failure->kind == LoadFailure::Kind::HttpStatus) {
                    outcome.httpStatus = a.failure->code;
                    outcome.failure = a.failure->words;
                }
                // Its status and type, which the engine does not tell.
                if (outcome.location == a.page.location)
                    plain_.tellStatusAndType(outcome);
            }
            stage_ = Stage::None;
            effects_.outcome = std::move(outcome);
        }
        break;
    case LoadWait::Count:
        break;
    }
}

void PageLoad::probe(Ms now)
{
    probeTicket_ = ask();
    probeAskedAt_ = now;
    act(SlotAction::Kind::Probe, probeTicket_);
}

void PageLoad::read(Ms now, bool atDeadline)
{
    if (atDeadline) {
        // Nothing changes under the reading.
        act(SlotAction::Kind::Stop);
        readAtDeadline_ = true;
    }
    stage_ = Stage::Reading;
    probeTicket_ = 0;
    readTicket_ = ask();
    readAskedAt_ = now;
    if (stages_.readAsked < 0)
        stages_.readAsked = now;
    act(scroll_ ? SlotAction::Kind::ReadSince : SlotAction::Kind::Read, readTicket_);
}

void PageLoad::loadAgainFrom(Ms now)
{
    // The document went away or another comes: it is waited for as the
    // load's own is.
    stage_ = Stage::Loading;
    readTicket_ = 0;
    loadedAt_.reset();
    nextProbeAt_ = now;
}

void PageLoad::documentLoaded(Ms now)
{
    if (stage_ == Stage::Loading)
        loadedAt_ = now;
}

void PageLoad::documentChanged(Ms now)
{
    if (stage_ == Stage::Loading && stages_.committed < 0)
        stages_.committed = now;
    if (stage_ == Stage::Loading && probeTicket_ != 0) {
        probeTicket_ = 0;
        nextProbeAt_ = now;
    } else if (stage_ == Stage::Advancing) {
        waitForRound(now);
    } else if (stage_ == Stage::Reading) {
        readDone(readTicket_, ReadResult{ReadResult::Kind::Gone, {}, {}, {}, {}, {}}, now);
    }
}

void PageLoad::movedOn(Ms now)
{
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
    if (stage_ != Stage::Loading || ticket != probeTicket_ || ticket == 0)
        return;
    probeTicket_ = 0;
    nextProbeAt_ = now + ParallelSettings::kProbeMs;
    if (answer.document == ProbeDocument::Watched) {
        linksSeen_ = answer.probe.links;
        if (answer.probe.parsed && stages_.parsed < 0)
            stages_.parsed = now;
    }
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
    if (stage_ != Stage::Reading || ticket != readTicket_ || ticket == 0)
        return;
    readTicket_ = 0;
    if (stages_.readDone < 0)
        stages_.readDone = now;
    if (scroll_ && result.kind == ReadResult::Kind::Read) {
        if (scroll_->another(result, now, readAtDeadline_))
            advance(now);
        else
            deliverRounds(now);
        return;
    }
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

void PageLoad::loadFailed(const LoadFailure& failure, Ms now)
{
    // The first failure of a try decides; the engine tells one a load.
    // Once the page was read, a failure in its rounds (a press that leads
    // to an error) is no failure of the line's.
    if ((stage_ != Stage::Loading && stage_ != Stage::Reading) || failure_ || scroll_)
        return;
    if (failure.kind == LoadFailure::Kind::KeptOut) {
        keepOut(failure, now);
        return;
    }
    failure_ = failure;
    ++failedTries_;
    if (retry_.triesAgain(failure, failedTries_)) {
        if (failure.hasDocument() && (failure.code == 429 || failure.code == 503)) {
            // Its page may say how long to wait.
            stage_ = Stage::Asking;
            probeTicket_ = readTicket_ = 0;
            askTicket_ = ask();
            askedAt_ = now;
            act(SlotAction::Kind::AskRetryAfter, askTicket_);
        } else {
            pause(now, std::nullopt);
        }
    } else if (!failure.hasDocument()) {
        giveUp(reported(failure), now);
    }
    // An HTTP error page is read as any page is, its status noted.
}

void PageLoad::retryAfterRead(std::uint64_t ticket, std::optional<std::int64_t> seconds, Ms now)
{
    if (stage_ != Stage::Asking || ticket != askTicket_ || ticket == 0)
        return;
    askTicket_ = 0;
    if (RetryPolicy::tooLong(seconds)) {
        // The site asks for longer than a run waits: its page is read now.
        failure_->words += " (Retry-After " + std::to_string(*seconds) + " seconds, longer than "
            + std::to_string(RetryPolicy::kMaxRetryAfterSeconds) + " seconds)";
        failure_->transient = false;
        read(now, false);
        return;
    }
    pause(now, seconds);
}

void PageLoad::pause(Ms now, std::optional<std::int64_t> retryAfter)
{
    if (stopping_) {
        giveBack(now);
        return;
    }
    const Ms until = now + retry_.pauseMs(failedTries_, retryAfter);
    leavePage(now);
    waitAgain(until);
}

void PageLoad::waitAgain(Ms until)
{
    stage_ = Stage::Waiting;
    probeTicket_ = readTicket_ = askTicket_ = 0;
    scroll_.reset();
    effects_.waitsUntil = until;
    effects_.siteFreed = true;
}

void PageLoad::deliver(PageOutcome outcome, Ms now)
{
    outcome.tries = loads_;
    outcome.ms = loads_ > 0 ? now - attemptStart_ : 0;
    if (failure_ && failure_->kind == LoadFailure::Kind::HttpStatus)
        outcome.httpStatus = failure_->code;
    outcome.via = reading_;
    outcome.whyBrowser = whyBrowser_;
    outcome.whyHttp = whyHttp_;
    stages_.delivered = now;
    outcome.stages = stages_;
    probeTicket_ = readTicket_ = askTicket_ = 0;
    scroll_.reset();
    effects_.siteFreed = true;
    leavePage(now);
    // Read both ways: the browser's outcome waits for its plain readings.
    if (reading_ == Reading::Both && !outcome.error && !outcome.keptOut && !outcome.undone && !outcome.toBrowser
        && plain_.asked()) {
        stage_ = Stage::AwaitingPlain;
        held_ = std::move(outcome);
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
    if (stage_ == Stage::None || stage_ == Stage::AwaitingPlain)
        return;
    PageOutcome outcome;
    outcome.undone = true;
    deliver(std::move(outcome), now);
}

void PageLoad::stopping(Ms now)
{
    stopping_ = true;
    if (stage_ == Stage::Waiting && loads_ > 0 && !continuing_)
        giveBack(now);
}

void PageLoad::advance(Ms now)
{
    stage_ = Stage::Advancing;
    probeTicket_ = 0;
    effects_.actions.push_back(scroll_->askMoves(ask(), now));
}

void PageLoad::advanced(std::uint64_t ticket, const RoundMoves& moves, Ms now)
{
    if (stage_ != Stage::Advancing || !scroll_->answers(ticket))
        return;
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
    probeTicket_ = 0;
    nextProbeAt_ = now + ParallelSettings::kProbeMs;
    scroll_->awaitPage(now);
}

void PageLoad::deliverRounds(Ms now)
{
    PageOutcome outcome = scroll_->outcome();
    scroll_.reset();
    deliver(std::move(outcome), now);
}

std::string PageLoad::reported(const LoadFailure& failure) const
{
    const int retries = failedTries_ - 1;
    if (retries <= 0)
        return failure.words;
    return failure.words + " (after " + std::to_string(retries) + (retries == 1 ? " retry)" : " retries)");
}

std::string PageLoad::stateName() const
{
    static const char* const stages[] = {"free",      "waiting for its turn", "loading", "being read",
                                         "asking for its Retry-After", "scrolling", "read over HTTP",
                                         "waiting for its plain reading"};
    static const char* const pages[] = {"", " (page showing it)", " (leaving the page)", " (ending its renderer)",
                                        " (no renderer)"};
    return std::string(stages[static_cast<int>(stage_)]) + pages[static_cast<int>(page_)];
}

} // namespace lt
