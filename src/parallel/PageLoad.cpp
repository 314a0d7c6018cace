#include "parallel/PageLoad.h"

#include <algorithm>

namespace lt {

PageLoad::PageLoad(const ParallelSettings& settings, PageReadiness& readiness)
    : settings_(settings), readiness_(readiness), retry_(settings.retries)
{
}

void PageLoad::act(SlotAction::Kind kind, std::uint64_t ticket)
{
    effects_.actions.push_back(SlotAction{kind, ticket, {}});
}

void PageLoad::take(std::string address)
{
    address_ = std::move(address);
    stage_ = Stage::Waiting;
    firstStart_.reset();
    loads_ = 0;
    failedTries_ = 0;
    endedUnder_ = 0;
    failure_.reset();
}

void PageLoad::start(Ms now)
{
    // A stopping search still reads a line handed out before the stop, but
    // loads none again.
    if (stage_ != Stage::Waiting || page_ != Page::Clean || (stopping_ && loads_ > 0))
        return;
    if (!firstStart_)
        firstStart_ = now;
    stage_ = Stage::Loading;
    page_ = Page::Dirty;
    attemptStart_ = now;
    ++loads_;
    loadedAt_.reset();
    linksSeen_ = 0;
    readAtDeadline_ = false;
    deadlineReread_ = false;
    failure_.reset();
    probeTicket_ = readTicket_ = askTicket_ = advanceTicket_ = 0;
    rounds_.reset();
    nextProbeAt_ = now + ParallelSettings::kProbeMs;
    effects_.actions.push_back(SlotAction{SlotAction::Kind::Navigate, 0, address_});
}

void PageLoad::tick(Ms now)
{
    if (page_ == Page::Blanking && now - blankAskedAt_ >= ParallelSettings::kBlankWaitMs) {
        if (freshPage_ && startLost(now))
            return;
        // What the page left running does not let it go: nobody's fault.
        lose(RendererLoss::Hung, now);
        // A slot whose new pages show nothing either would hold its line
        // for ever.
        if (++blanksLost_ >= kMostBlanksLost && stage_ == Stage::Waiting)
            giveUp("the browser shows no page in its slot", now);
    } else if (page_ == Page::Ending && now - endAskedAt_ >= ParallelSettings::kRendererEndWaitMs) {
        act(SlotAction::Kind::ReplacePage);
        renewed(now);
    }
    if (lineStage() == LineStage::InRenderer && now - attemptStart_ > settings_.attemptBoundMs()) {
        // Unreachable by the rules above; a line must end all the same.
        const std::string state = stateName();
        endRenderer(now);
        giveUp("stuck while " + state, now);
        return;
    }
    switch (stage_) {
    case Stage::Loading:
        if (now >= deadline()) {
            if (rounds_)
                rounds_->cutShort();
            read(now, true);
        } else if (rounds_ && now >= roundReadAt_) {
            read(now, false);
        } else if (probeTicket_ != 0 && now - probeAskedAt_ >= settings_.linkWaitMs())
            lose(RendererLoss::Hung, now);
        else if (probeTicket_ == 0 && now >= nextProbeAt_)
            probe(now);
        break;
    case Stage::Reading:
        if (now - readAskedAt_ >= readWaitMs())
            lose(RendererLoss::Hung, now, readWaitMs());
        break;
    case Stage::Asking:
        if (now - askedAt_ >= ParallelSettings::kRetryAfterWaitMs)
            pause(now, std::nullopt);
        break;
    case Stage::Advancing:
        if (now >= deadline()) {
            // The page is read as it stands; its scrolling may go on
            // under the reading, which takes what the log holds.
            rounds_->cutShort();
            read(now, true);
        } else if (now - advanceAskedAt_ >= advanceWaitMs()) {
            lose(RendererLoss::Hung, now);
        }
        break;
    case Stage::None:
    case Stage::Waiting:
        break;
    }
}

std::optional<Ms> PageLoad::nextWake() const
{
    std::optional<Ms> at;
    const auto consider = [&at](Ms t) {
        if (!at || t < *at)
            at = t;
    };
    if (page_ == Page::Blanking)
        consider(blankAskedAt_ + ParallelSettings::kBlankWaitMs);
    if (page_ == Page::Ending)
        consider(endAskedAt_ + ParallelSettings::kRendererEndWaitMs);
    switch (stage_) {
    case Stage::Loading:
        consider(deadline());
        if (rounds_)
            consider(roundReadAt_);
        consider(probeTicket_ != 0 ? probeAskedAt_ + settings_.linkWaitMs() : nextProbeAt_);
        break;
    case Stage::Reading:
        consider(readAskedAt_ + readWaitMs());
        break;
    case Stage::Asking:
        consider(askedAt_ + ParallelSettings::kRetryAfterWaitMs);
        break;
    case Stage::Advancing:
        consider(deadline());
        consider(advanceAskedAt_ + advanceWaitMs());
        break;
    case Stage::None:
    case Stage::Waiting:
        break;
    }
    if (lineStage() == LineStage::InRenderer)
        consider(attemptStart_ + settings_.attemptBoundMs() + 1);
    return at;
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
    act(rounds_ ? SlotAction::Kind::ReadSince : SlotAction::Kind::Read, readTicket_);
}

void PageLoad::documentLoaded(Ms now)
{
    if (stage_ == Stage::Loading)
        loadedAt_ = now;
}

void PageLoad::documentChanged(Ms now)
{
    if (stage_ == Stage::Loading && probeTicket_ != 0) {
        probeTicket_ = 0;
        nextProbeAt_ = now;
    } else if (stage_ == Stage::Advancing) {
        waitForRound(now);
    } else if (stage_ == Stage::Reading) {
        readDone(readTicket_, ReadResult{ReadResult::Kind::Gone, {}, {}, {}, {}}, now);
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
        // The document being read is left: the next one is waited for.
        stage_ = Stage::Loading;
        readTicket_ = 0;
        loadedAt_.reset();
        nextProbeAt_ = now;
    }
}

void PageLoad::probed(std::uint64_t ticket, const ProbeAnswer& answer, Ms now)
{
    if (stage_ != Stage::Loading || ticket != probeTicket_ || ticket == 0)
        return;
    probeTicket_ = 0;
    nextProbeAt_ = now + ParallelSettings::kProbeMs;
    if (answer.document == ProbeDocument::Watched)
        linksSeen_ = answer.probe.links;
    const bool settled = loadedAt_ && now - *loadedAt_ >= settings_.settleMs;
    switch (answer.document) {
    case ProbeDocument::Earlier:
        // Loaded and settled, and still the blank page: the navigation
        // showed no document of its own (a download, a 204).
        if (settled)
            read(now, false);
        break;
    case ProbeDocument::Unwatched:
        if (settled)
            read(now, false);
        break;
    case ProbeDocument::Watched:
        if (readiness_.ready(answer.probe))
            read(now, false);
        break;
    }
}

void PageLoad::readDone(std::uint64_t ticket, ReadResult result, Ms now)
{
    if (stage_ != Stage::Reading || ticket != readTicket_ || ticket == 0)
        return;
    readTicket_ = 0;
    if (rounds_ && result.kind == ReadResult::Kind::Read) {
        roundRead(std::move(result), now);
        return;
    }
    if (rounds_ && (result.kind == ReadResult::Kind::Unreadable || now >= deadline())
        && (result.kind != ReadResult::Kind::Gone || deadlineReread_)) {
        // What the rounds gathered stands.
        rounds_->cutShort();
        deliverRounds(now);
        return;
    }
    switch (result.kind) {
    case ReadResult::Kind::Read: {
        if (beginRounds(result, now))
            return;
        PageOutcome outcome;
        outcome.location = std::move(result.location);
        outcome.links = std::move(result.links);
        outcome.anchorTexts = std::move(result.anchorTexts);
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
            stage_ = Stage::Loading;
            loadedAt_.reset();
            nextProbeAt_ = now;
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
    if ((stage_ != Stage::Loading && stage_ != Stage::Reading) || failure_ || rounds_)
        return;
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
    probeTicket_ = readTicket_ = askTicket_ = advanceTicket_ = 0;
    rounds_.reset();
    effects_.waitsUntil = until;
    effects_.siteFreed = true;
}

void PageLoad::deliver(PageOutcome outcome, Ms now)
{
    outcome.tries = loads_;
    outcome.ms = loads_ > 0 ? now - attemptStart_ : 0;
    if (failure_ && failure_->kind == LoadFailure::Kind::HttpStatus)
        outcome.httpStatus = failure_->code;
    stage_ = Stage::None;
    probeTicket_ = readTicket_ = askTicket_ = advanceTicket_ = 0;
    rounds_.reset();
    effects_.outcome = std::move(outcome);
    effects_.siteFreed = true;
    leavePage(now);
}

void PageLoad::giveUp(const std::string& why, Ms now)
{
    PageOutcome outcome;
    outcome.error = why;
    deliver(std::move(outcome), now);
}

void PageLoad::giveBack(Ms now)
{
    if (stage_ == Stage::None)
        return;
    PageOutcome outcome;
    outcome.undone = true;
    deliver(std::move(outcome), now);
}

void PageLoad::stopping(Ms now)
{
    stopping_ = true;
    if (stage_ == Stage::Waiting && loads_ > 0)
        giveBack(now);
}

bool PageLoad::startLost(Ms now)
{
    // Counted once a page.
    freshPage_ = false;
    if (++startsLost_ < kMostStartsLost)
        return false;
    page_ = Page::Lost;
    effects_.engineLost = true;
    giveBack(now);
    return true;
}

void PageLoad::leavePage(Ms now)
{
    if (page_ != Page::Dirty)
        return;
    page_ = Page::Blanking;
    blankTicket_ = ask();
    blankAskedAt_ = now;
    act(SlotAction::Kind::ShowBlank, blankTicket_);
}

bool PageLoad::beginRounds(ReadResult& result, Ms now)
{
    // A page read at its deadline, an error page and a navigation without
    // a document of its own have no rounds.
    if (!settings_.extendsPages() || readAtDeadline_ || failure_ || result.location.empty())
        return false;
    ScrollRounds rounds(settings_.scrollRounds, deadline());
    if (!rounds.begins(now))
        return false;
    rounds_ = rounds;
    roundsLocation_ = std::move(result.location);
    seen_.start(std::move(result.links), std::move(result.anchorTexts));
    advance(now);
    return true;
}

void PageLoad::advance(Ms now)
{
    stage_ = Stage::Advancing;
    probeTicket_ = 0;
    advanceTicket_ = ask();
    advanceAskedAt_ = now;
    const Ms budget = std::min<Ms>(deadline() - now, settings_.linkWaitMs() / 2);
    effects_.actions.push_back(SlotAction{SlotAction::Kind::Advance, advanceTicket_, {}, budget});
}

Ms PageLoad::advanceWaitMs() const
{
    // The round's own budget, then as long as any answer of the renderer.
    return settings_.linkWaitMs() / 2 + settings_.linkWaitMs();
}

void PageLoad::advanced(std::uint64_t ticket, const RoundMoves& moves, Ms now)
{
    if (stage_ != Stage::Advancing || ticket != advanceTicket_ || ticket == 0)
        return;
    if (rounds_->waitsAfter(moves))
        waitForRound(now);
    else
        deliverRounds(now);
}

void PageLoad::waitForRound(Ms now)
{
    // Waited for as a load is: its data requests answered, its links
    // settled since the round's moves ended.
    stage_ = Stage::Loading;
    advanceTicket_ = 0;
    probeTicket_ = 0;
    nextProbeAt_ = now + ParallelSettings::kProbeMs;
    roundReadAt_ = now + ParallelSettings::kLongestRoundWaitMs;
}

void PageLoad::roundRead(ReadResult result, Ms now)
{
    const std::size_t added = seen_.add(result.links, result.anchorTexts);
    if (!readAtDeadline_ && rounds_->another(added, result.extent, now)) {
        advance(now);
        return;
    }
    deliverRounds(now);
}

void PageLoad::deliverRounds(Ms now)
{
    PageOutcome outcome;
    outcome.location = roundsLocation_;
    outcome.links = seen_.takeLinks();
    outcome.anchorTexts = seen_.takeTexts();
    outcome.scrollStoppedAtBound = rounds_->stoppedAtBound();
    rounds_.reset();
    deliver(std::move(outcome), now);
}

void PageLoad::blankShown(std::uint64_t ticket, Ms)
{
    if (page_ == Page::Blanking && ticket == blankTicket_) {
        page_ = Page::Clean;
        blanksLost_ = 0;
        freshPage_ = false;
        startsLost_ = 0;
    }
}

void PageLoad::endRenderer(Ms now)
{
    if (page_ == Page::Ending || page_ == Page::Lost)
        return;
    page_ = Page::Ending;
    blankTicket_ = 0;
    endAskedAt_ = now;
    act(SlotAction::Kind::EndRenderer);
}

LineStage PageLoad::lineStage() const
{
    return stage_ == Stage::Loading || stage_ == Stage::Reading || stage_ == Stage::Asking
            || stage_ == Stage::Advancing
        ? LineStage::InRenderer
        : LineStage::Away;
}

void PageLoad::lose(RendererLoss loss, Ms now, int waitedMs)
{
    if (stage_ == Stage::Asking) {
        // Only a question about an error page was lost: its pause stands.
        endRenderer(now);
        pause(now, std::nullopt);
        return;
    }
    const FaultVerdict verdict = faultOf(loss, lineStage(), endedUnder_, waitedMs ? waitedMs : settings_.linkWaitMs(),
                                         settings_.pageMemoryMiB);
    endRenderer(now);
    applyFault(verdict, now);
}

void PageLoad::rendererEnded(Ms now, RendererLoss how)
{
    if (page_ == Page::Lost)
        return;
    if (freshPage_ && startLost(now))
        return;
    if (page_ == Page::Ending) {
        renewed(now);
        return;
    }
    if (stage_ == Stage::Asking) {
        pause(now, std::nullopt);
        renewed(now);
        return;
    }
    const FaultVerdict verdict =
        faultOf(how, lineStage(), endedUnder_, settings_.linkWaitMs(), settings_.pageMemoryMiB);
    page_ = Page::Ending; // no blank page for what is left of the old one
    if (verdict.kind == FaultVerdict::Kind::LoadAgain)
        ++endedUnder_;
    applyFault(verdict, now);
    renewed(now);
}

void PageLoad::renewed(Ms now)
{
    // The engine gives the slot a new page: it shows a blank document before
    // a line loads, as after every line.
    page_ = Page::Dirty;
    freshPage_ = true;
    leavePage(now);
}

void PageLoad::overMemory(Ms now)
{
    if (page_ != Page::Ending && page_ != Page::Lost)
        lose(RendererLoss::OverMemory, now);
}

void PageLoad::applyFault(const FaultVerdict& verdict, Ms now)
{
    switch (verdict.kind) {
    case FaultVerdict::Kind::NoOne:
        break;
    case FaultVerdict::Kind::LoadAgain:
        if (stopping_)
            giveBack(now);
        else
            waitAgain(now);
        break;
    case FaultVerdict::Kind::Report:
        giveUp(verdict.reason, now);
        break;
    }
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
    static const char* const stages[] = {"free", "waiting for its turn", "loading", "being read",
                                         "asking for its Retry-After", "scrolling"};
    static const char* const pages[] = {"", " (page showing it)", " (leaving the page)", " (ending its renderer)",
                                        " (no renderer)"};
    return std::string(stages[static_cast<int>(stage_)]) + pages[static_cast<int>(page_)];
}

} // namespace lt
