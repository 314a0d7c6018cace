#include "parallel/PageLoadPool.h"

#include "search/LineAddress.h"

#include <algorithm>

namespace lt {

PageLoadPool::PageLoadPool(const ParallelSettings& settings, SlotEngine& engine, PoolClock& clock)
    : settings_(settings), engine_(engine), clock_(clock), readiness_(settings.settleMs, ParallelSettings::kHoldMs),
      scheduler_(LoadScheduler::Rules{settings.sitePages(), settings.delayMs}),
      order_(static_cast<std::size_t>(settings.jobs), 0)
{
    loads_.reserve(static_cast<std::size_t>(settings.jobs));
    for (int i = 0; i < settings.jobs; ++i)
        loads_.emplace_back(settings_, readiness_, i);
}

int PageLoadPool::busy() const
{
    return static_cast<int>(std::count_if(loads_.begin(), loads_.end(), [](const PageLoad& l) { return l.hasLine(); }));
}

void PageLoadPool::load(int slot, const std::string& address, Reading reading)
{
    PageLoad& l = loads_.at(static_cast<std::size_t>(slot));
    if (l.hasLine())
        return;
    l.take(address, reading, clock_.now());
    order_[static_cast<std::size_t>(slot)] = ++taken_;
    scheduler_.wait(slot, siteOfAddress(address), taken_);
    settle();
}

template <class Event>
void PageLoadPool::on(int slot, Event event)
{
    if (slot < 0 || slot >= slotCount())
        return;
    event(loads_[static_cast<std::size_t>(slot)], clock_.now());
    settle();
}

void PageLoadPool::stopping()
{
    const Ms now = clock_.now();
    for (PageLoad& l : loads_)
        l.stopping(now);
    settle();
}

void PageLoadPool::tick()
{
    const Ms now = clock_.now();
    for (PageLoad& l : loads_)
        l.tick(now);
    settle();
}

void PageLoadPool::documentLoaded(int slot)
{
    on(slot, [](PageLoad& l, Ms now) { l.documentLoaded(now); });
}

void PageLoadPool::documentChanged(int slot)
{
    on(slot, [](PageLoad& l, Ms now) { l.documentChanged(now); });
}

void PageLoadPool::movedOn(int slot)
{
    on(slot, [](PageLoad& l, Ms now) { l.movedOn(now); });
}

void PageLoadPool::loadFailed(int slot, const LoadFailure& failure)
{
    on(slot, [&failure](PageLoad& l, Ms now) { l.loadFailed(failure, now); });
}

void PageLoadPool::probed(int slot, std::uint64_t ticket, const ProbeAnswer& answer)
{
    on(slot, [&](PageLoad& l, Ms now) { l.probed(ticket, answer, now); });
}

void PageLoadPool::readDone(int slot, std::uint64_t ticket, ReadResult result)
{
    on(slot, [&](PageLoad& l, Ms now) { l.readDone(ticket, std::move(result), now); });
}

void PageLoadPool::retryAfterRead(int slot, std::uint64_t ticket, std::optional<std::int64_t> seconds)
{
    on(slot, [&](PageLoad& l, Ms now) { l.retryAfterRead(ticket, seconds, now); });
}

void PageLoadPool::blankShown(int slot, std::uint64_t ticket)
{
    on(slot, [&](PageLoad& l, Ms now) { l.blankShown(ticket, now); });
}

void PageLoadPool::advanced(int slot, std::uint64_t ticket, const RoundMoves& moves)
{
    on(slot, [&](PageLoad& l, Ms now) { l.advanced(ticket, moves, now); });
}

void PageLoadPool::fetched(int slot, std::uint64_t ticket, FetchAnswer answer)
{
    on(slot, [&](PageLoad& l, Ms now) { l.fetched(ticket, std::move(answer), now); });
}

void PageLoadPool::rendererEnded(int slot, RendererLoss how)
{
    on(slot, [how](PageLoad& l, Ms now) { l.rendererEnded(now, how); });
}

void PageLoadPool::overMemory(int slot)
{
    on(slot, [](PageLoad& l, Ms now) { l.overMemory(now); });
}

void PageLoadPool::collect(Ms now)
{
    for (bool more = true; more;) {
        more = false;
        for (std::size_t i = 0; i < loads_.size(); ++i) {
            SlotEffects effects = loads_[i].takeEffects();
            const int slot = static_cast<int>(i);
            if (effects.siteFreed)
                scheduler_.ended(slot);
            if (effects.engineLost)
                engineLost_ = true;
            if (effects.waitsUntil)
                scheduler_.wait(slot, siteOfAddress(loads_[i].address()), order_[i], *effects.waitsUntil);
            for (SlotAction& a : effects.actions)
                actions_.emplace_back(slot, std::move(a));
            if (effects.outcome)
                outcomes_.emplace_back(slot, std::move(*effects.outcome));
        }
        const auto startable = [this](int s) {
            const PageLoad& l = loads_[static_cast<std::size_t>(s)];
            return l.startable();
        };
        for (const int s : scheduler_.startNow(now, startable)) {
            loads_[static_cast<std::size_t>(s)].start(now);
            more = true;
        }
    }
}

void PageLoadPool::settle()
{
    collect(clock_.now());
    // The engine and the done handler may call back in: what they bring
    // about is taken in the same loop, never in a nested one.
    if (settling_)
        return;
    settling_ = true;
    while (!actions_.empty() || !outcomes_.empty() || (engineLost_ && !engineLostTold_)) {
        if (engineLost_ && !engineLostTold_) {
            // Told before the lines it gave back: the run ends for the
            // engine, not for want of lines.
            engineLostTold_ = true;
            if (engineLostHandler_)
                engineLostHandler_();
        } else if (!actions_.empty()) {
            auto [slot, action] = std::move(actions_.front());
            actions_.pop_front();
            engine_.act(slot, action);
        } else {
            auto [slot, outcome] = std::move(outcomes_.front());
            outcomes_.pop_front();
            if (done_)
                done_(slot, std::move(outcome));
        }
        collect(clock_.now());
    }
    settling_ = false;
    const Ms now = clock_.now();
    std::optional<Ms> wake = scheduler_.nextStart(now);
    for (const PageLoad& l : loads_) {
        const std::optional<Ms> at = l.nextWake();
        if (at && (!wake || *at < *wake))
            wake = at;
    }
    clock_.wakeAt(wake);
}

} // namespace lt
