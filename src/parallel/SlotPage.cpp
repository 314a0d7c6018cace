/*
 * Tracks a slot's page between loads. A Dirty page is sent to a blank document, and a confirmed
 * blank makes it Clean. end asks for its renderer to end, and renew takes a page that is blanked
 * at once. Repeated losses of fresh pages before their blank showed mark the page Lost. The state
 * picks which wait addWaits sets and which suffix name gives.
 */
#include "parallel/SlotPage.h"
#include "parallel/ParallelSettings.h"

namespace lt {

void SlotPage::leave(Ms now, const Tickets& next, std::vector<SlotAction>& out)
{
    // Only a page that showed a line's document is blanked. Pages that are Clean, Blanking, Ending
    // or Lost are left as they are.
    if (state_ != State::Dirty)
        return;
    state_ = State::Blanking;
    blank_.put(next(), now);
    out.push_back(SlotAction{SlotAction::Kind::ShowBlank, blank_.ticket, {}});
}

bool SlotPage::blankShown(std::uint64_t ticket)
{
    // A stale ticket, or an answer that comes after the page left Blanking, is ignored.
    if (state_ != State::Blanking || !blank_.answeredBy(ticket))
        return false;
    state_ = State::Clean;
    // A blank that was shown proves the page works, so its loss counters start over.
    blanksLost_ = 0;
    fresh_ = false;
    startsLost_ = 0;
    return true;
}

void SlotPage::end(Ms now, std::vector<SlotAction>& out)
{
    if (ending())
        return;
    state_ = State::Ending;
    // Dropping the pending blank means its late answer no longer matches.
    blank_.drop();
    endAskedAt_ = now;
    // EndRenderer carries no ticket. The end is waited for until kRendererEndWaitMs after
    // endAskedAt_.
    out.push_back(SlotAction{SlotAction::Kind::EndRenderer, 0, {}});
}

void SlotPage::renew(Ms now, const Tickets& next, std::vector<SlotAction>& out, bool replace)
{
    if (replace)
        out.push_back(SlotAction{SlotAction::Kind::ReplacePage, 0, {}});
    // A new page counts as Dirty, so leave blanks it before any load. fresh_ marks it until that
    // blank is shown.
    state_ = State::Dirty;
    fresh_ = true;
    leave(now, next, out);
}

bool SlotPage::startLost()
{
    // Only a fresh page whose blank never showed counts toward kMostStartsLost. Clearing fresh_
    // counts each page once.
    if (!fresh_)
        return false;
    fresh_ = false;
    if (++startsLost_ < kMostStartsLost)
        return false;
    state_ = State::Lost;
    return true;
}

void SlotPage::addWaits(LoadWaits& waits) const
{
    if (state_ == State::Blanking)
        waits.set(LoadWait::PageBlank, blank_.due(ParallelSettings::kBlankWaitMs));
    if (state_ == State::Ending)
        waits.set(LoadWait::RendererEnd, endAskedAt_ + ParallelSettings::kRendererEndWaitMs);
}

const char* SlotPage::name() const
{
    static const char* const names[] = {"", " (page showing it)", " (leaving the page)", " (ending its renderer)",
                                        " (no renderer)"};
    // The index is the State's value, so the texts follow the order of State.
    return names[static_cast<int>(state_)];
}

} // namespace lt
