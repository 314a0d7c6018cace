#include "parallel/PageLoad.h"
#include "parallel/ReadingPolicy.h"

// PageLoad: the slot's page between lines, and what a lost renderer means
// for the line in it.

namespace lt {

void PageLoad::blankLost(Ms now)
{
    if (freshPage_ && startLost(now))
        return;
    // What the page left running does not let it go: nobody's fault.
    lose(RendererLoss::Hung, now);
    // A slot whose new pages show nothing either would hold its line for
    // ever.
    if (++blanksLost_ >= kMostBlanksLost && stage_ == Stage::Waiting)
        giveUp("the browser shows no page in its slot", now);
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

void PageLoad::blankShown(std::uint64_t ticket, Ms now)
{
    if (page_ == Page::Blanking && ticket == blankTicket_) {
        page_ = Page::Clean;
        if (stage_ == Stage::Waiting && stages_.pageFree < 0)
            stages_.pageFree = now;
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
    switch (stage_) {
    case Stage::Loading:
    case Stage::Reading:
    case Stage::Advancing:
        return LineStage::InRenderer;
    case Stage::Asking:
        return LineStage::Asking;
    case Stage::None:
    case Stage::Waiting:
        break;
    }
    return LineStage::Away;
}

void PageLoad::lose(RendererLoss loss, Ms now, int waitedMs)
{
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
