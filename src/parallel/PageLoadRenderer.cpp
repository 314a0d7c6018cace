/*
 * Turns a lost, hung or blank renderer into what happens to the slot's line. faultOf judges the
 * loss by the line's stage, how often the renderer ended under it and the wait. applyFault then
 * loads again, pauses, gives up, or delivers the plain reading when ReadingPolicy allows. A
 * renderer that never started marks the engine lost and gives the line back.
 */
#include "parallel/PageLoad.h"
#include "parallel/ReadingPolicy.h"

// PageLoad: what a lost renderer, or a page that does not leave a line
// behind, means for the line in the slot.

namespace lt {

void PageLoad::blankLost(Ms now)
{
    if (startLost(now))
        return;
    // What the page left running does not let it go: nobody's fault.
    lose(RendererLoss::Hung, now);
    // A slot whose new pages show nothing either would hold its line for
    // ever.
    if (page_.blankLost() && stage_ == Stage::Waiting)
        giveUp("the browser shows no page in its slot", now);
}

bool PageLoad::startLost(Ms now)
{
    if (!page_.startLost())
        return false;
    effects_.engineLost = true;
    giveBack(now);
    return true;
}

void PageLoad::blankShown(std::uint64_t ticket, Ms now)
{
    // Only the first blank shown for the matching ticket while waiting is timed; a pageFree below
    // 0 means not yet set.
    if (page_.blankShown(ticket) && stage_ == Stage::Waiting && stages_.pageFree < 0)
        stages_.pageFree = now;
}

LineStage PageLoad::lineStage() const
{
    // Waiting, fetching, awaiting the plain answer and no stage at all count as Away.
    switch (stage_) {
    case Stage::Loading:
    case Stage::Reading:
    case Stage::Advancing:
        return LineStage::InRenderer;
    case Stage::Asking:
        return LineStage::Asking;
    case Stage::None:
    case Stage::Waiting:
    case Stage::Fetching:
    case Stage::AwaitingPlain:
        break;
    }
    return LineStage::Away;
}

void PageLoad::lose(RendererLoss loss, Ms now, int waitedMs)
{
    // A waitedMs of 0 means the settings' link wait.
    const FaultVerdict verdict = faultOf(loss, lineStage(), endedUnder_, waitedMs ? waitedMs : settings_.linkWaitMs(),
                                         settings_.pageMemoryMiB);
    endRenderer(now);
    applyFault(verdict, now);
}

void PageLoad::rendererEnded(Ms now, RendererLoss how)
{
    if (page_.lost() || startLost(now))
        return;
    // An end the load itself asked for is a renewal, with no fault judged.
    if (page_.endingAsked()) {
        renewed(now);
        return;
    }
    // The verdict uses endedUnder_ as it stood; a reload then raises it, so the next unasked end
    // under the same line is judged with one more.
    const FaultVerdict verdict =
        faultOf(how, lineStage(), endedUnder_, settings_.linkWaitMs(), settings_.pageMemoryMiB);
    page_.endedUnasked();
    if (verdict.kind == FaultVerdict::Kind::LoadAgain)
        ++endedUnder_;
    applyFault(verdict, now);
    renewed(now);
}

void PageLoad::overMemory(Ms now)
{
    if (!page_.ending())
        lose(RendererLoss::OverMemory, now);
}

void PageLoad::applyFault(const FaultVerdict& verdict, Ms now)
{
    switch (verdict.kind) {
    case FaultVerdict::Kind::NoOne:
        break;
    case FaultVerdict::Kind::LoadAgain:
        // A stopping search takes the line back undone rather than load it again.
        if (stopping_)
            giveBack(now);
        else
            waitAgain(now);
        break;
    case FaultVerdict::Kind::Report:
        // The plain reading is passed only once answered. With a reason back, the line is
        // delivered as read over HTTP, carrying the plain reading's own failure.
        if (const auto why = ReadingPolicy::fallback(settings_.render, plain_.answered() ? &plain_.first() : nullptr,
                                                     verdict.reason)) {
            reading_ = Reading::Http;
            whyHttp_ = *why;
            failure_ = plain_.first().failure;
            deliverPlain(plain_.first().page, now);
        } else {
            giveUp(verdict.reason, now);
        }
        break;
    case FaultVerdict::Kind::Pause:
        pause(now, std::nullopt);
        break;
    }
}

} // namespace lt
