/*
 * Runs every slot's load against the engine's events. Each event call reaches one PageLoad, then
 * settle() gathers the loads' effects and lets the LoadScheduler start the loads and turns their
 * sites allow. From the outermost call only, settle() sends actions to the engine, runs the run's
 * own turns and hands outcomes to the done handler. Slots are keys 0 to slotCount() - 1 in the
 * scheduler, and turns take keys from slotCount() on.
 */
#include "parallel/PageLoadPool.h"

#include "search/LineAddress.h"

#include <algorithm>

namespace lt {

// The last argument is true for the slots from browserSlots() on, which read over plain HTTP
// alone; order_ starts at 0 for every slot.
PageLoadPool::PageLoadPool(const ParallelSettings& settings, SlotEngine& engine, PoolClock& clock)
    : settings_(settings), engine_(engine), clock_(clock), readiness_(settings.settleMs, ParallelSettings::kHoldMs),
      scheduler_(LoadScheduler::Rules{settings.sitePages(), settings.delayMs, settings.perSite}),
      order_(static_cast<std::size_t>(settings.slotCount()), 0)
{
    loads_.reserve(static_cast<std::size_t>(settings.slotCount()));
    for (int i = 0; i < settings.slotCount(); ++i)
        loads_.emplace_back(settings_, readiness_, i, i >= settings_.browserSlots());
}

int PageLoadPool::busy() const
{
    return static_cast<int>(std::count_if(loads_.begin(), loads_.end(), [](const PageLoad& l) { return l.hasLine(); }));
}

void PageLoadPool::load(int slot, const std::string& address, Reading reading)
{
    // at() throws for a slot outside the pool, and a slot that already holds a line ignores the
    // call, so a line in a slot is never replaced.
    PageLoad& l = loads_.at(static_cast<std::size_t>(slot));
    if (l.hasLine())
        return;
    l.take(address, reading, clock_.now());
    // Example: the third line taken gets order 3 and waits at place 12, and plain readings it asks
    // with their own turn take 13, 14 and so on. A turn of the run's own asked next takes place
    // 16.
    order_[static_cast<std::size_t>(slot)] = ++taken_;
    scheduler_.wait(slot, siteOfAddress(address), placeOf(slot, 0));
    settle();
}

template <class Event>
void PageLoadPool::on(int slot, Event event)
{
    // Events for a slot outside the pool are dropped without a word.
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
    // The answer ends the plain reading's turn before the load sees it, so its site may start
    // another in the same settle; only the first matching turn is ended.
    for (const auto& [key, turn] : turns_)
        if (turn.slot == slot && turn.action.ticket == ticket) {
            endTurn(key);
            break;
        }
    on(slot, [&](PageLoad& l, Ms now) { l.fetched(ticket, std::move(answer), now); });
}

void PageLoadPool::awaitTurn(const std::string& address, std::function<void(int)> go)
{
    // Slot -1 and ticket 0 mark a turn of the run's own, placed after every line taken so far.
    newTurn(siteOfAddress(address), ++taken_ * kTurnsPerLine, -1, SlotAction{SlotAction::Kind::Fetch, 0, address}, std::move(go));
    settle();
}

void PageLoadPool::turnEnded(int turn)
{
    endTurn(turn);
    settle();
}

int PageLoadPool::newTurn(std::string site, std::uint64_t order, int slot, SlotAction action,
                          std::function<void(int)> go)
{
    // Keys in use and freed keys together fill slotCount() upward without gaps, so with none free,
    // slotCount() plus the turns held is new. With 4 slots and turns 4 and 5 the next is 6; once 4
    // ends, 4 is reused.
    int key = slotCount() + static_cast<int>(turns_.size());
    if (!freeKeys_.empty()) {
        key = freeKeys_.back();
        freeKeys_.pop_back();
    }
    turns_[key] = Turn{slot, std::move(action), std::move(go)};
    scheduler_.wait(key, site, order, 0, true);
    return key;
}

void PageLoadPool::endTurn(int key)
{
    // Ending an unknown or already ended key does nothing.
    if (turns_.erase(key) == 0)
        return;
    scheduler_.forget(key);
    scheduler_.ended(key);
    freeKeys_.push_back(key);
}

void PageLoadPool::dropWaitingTurns(int slot)
{
    std::vector<int> dropped;
    // Keys are gathered first because endTurn erases from turns_. Turns already sent stay until
    // their answer ends them in fetched().
    for (const auto& [key, turn] : turns_)
        if (turn.slot == slot && !turn.sent)
            dropped.push_back(key);
    for (const int key : dropped)
        endTurn(key);
}

void PageLoadPool::turnStarts(int key, Ms now)
{
    Turn& turn = turns_.at(key);
    turn.sent = true;
    // A run's own turn runs its go from settle()'s loop, outside the scheduler's walk. A plain
    // reading tells its load it was sent and queues its fetch for the engine.
    if (turn.go) {
        goes_.emplace_back(key, turn.go);
        return;
    }
    loads_[static_cast<std::size_t>(turn.slot)].fetchSent(now);
    actions_.emplace_back(turn.slot, turn.action);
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
    // Repeats while anything starts, since a started load or turn yields new effects to take in
    // the same pass.
    for (bool more = true; more;) {
        more = false;
        for (std::size_t i = 0; i < loads_.size(); ++i) {
            SlotEffects effects = loads_[i].takeEffects();
            const int slot = static_cast<int>(i);
            if (effects.siteFreed)
                scheduler_.ended(slot);
            if (effects.engineLost)
                engineLost_ = true;
            // A try that is over sends none of its plain readings still
            // waiting.
            if (effects.waitsUntil || effects.outcome)
                dropWaitingTurns(slot);
            // A load that waits again keeps its line's place (sub 0), so a retry does not fall
            // behind lines taken after it.
            if (effects.waitsUntil)
                scheduler_.wait(slot, siteOfAddress(loads_[i].address()), placeOf(slot, 0), *effects.waitsUntil);
            int sub = 0;
            for (SlotAction& a : effects.actions) {
                if (a.ownTurn) {
                    std::string site = siteOfAddress(a.address);
                    newTurn(std::move(site), placeOf(slot, ++sub), slot, std::move(a), {});
                } else
                    actions_.emplace_back(slot, std::move(a));
            }
            if (effects.outcome)
                outcomes_.emplace_back(slot, std::move(*effects.outcome));
        }
        const auto startable = [this](int s) {
            // Turns may start whenever the scheduler allows; a slot's load must also say it is
            // startable.
            return s >= slotCount() || loads_[static_cast<std::size_t>(s)].startable();
        };
        for (const int s : scheduler_.startNow(now, startable)) {
            if (s >= slotCount())
                turnStarts(s, now);
            else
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
    // One item per pass, by priority: the engine's loss, then actions, then goes, then outcomes.
    // Each pass ends with collect(), since any item can bring new effects.
    while (!actions_.empty() || !outcomes_.empty() || !goes_.empty() || (engineLost_ && !engineLostTold_)) {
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
        } else if (!goes_.empty()) {
            // After the actions before it: a page left gives up its site first.
            auto [key, go] = std::move(goes_.front());
            goes_.pop_front();
            go(key);
        } else {
            auto [slot, outcome] = std::move(outcomes_.front());
            outcomes_.pop_front();
            // Without a done handler the outcome is dropped.
            if (done_)
                done_(slot, std::move(outcome));
        }
        collect(clock_.now());
    }
    // Only the outermost call arms the clock, with the earliest of the scheduler's next start and
    // every load's next wake, or no alarm when neither has one.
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
