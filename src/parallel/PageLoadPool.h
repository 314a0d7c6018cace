#pragma once
#include "parallel/LoadScheduler.h"
#include "parallel/PageLoad.h"
#include "parallel/PageReadiness.h"
#include "parallel/PageSlots.h"
#include "parallel/ParallelSettings.h"

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace lt {

// The pages of the slots on the engine: one each, with a browser context
// and a renderer of its own.
class SlotEngine {
public:
    virtual ~SlotEngine() = default;
    // Does what the slot's load asks; answers come later, through the
    // pool's event calls, never from inside act().
    virtual void act(int slot, const SlotAction& action) = 0;
};

// The pool's clock, and its one alarm.
class PoolClock {
public:
    virtual ~PoolClock() = default;
    virtual Ms now() const = 0;
    // PageLoadPool::tick() is due at `at`; nothing: no alarm.
    virtual void wakeAt(std::optional<Ms> at) = 0;
};

// Pages loading side by side, one line at a time in each slot: applies the
// rules of each slot's load (PageLoad), of whose turn it is
// (LoadScheduler) and of when a page is ready (PageReadiness, whose
// long-open addresses all pages share) to what the engine tells, with the
// time of the pool's clock. Every outcome reaches the done handler once,
// outside of any event call of the engine's.
//
// Every request the run sends to a site takes a turn of its site's:
// a slot's load, each plain reading beside it (SlotAction::ownTurn), and
// the run's own requests (robots.txt, sitemaps: awaitTurn). A turn keeps
// the place of the line it serves, or comes after the lines taken before
// it is asked for. The site's limit of pages holds the slots' loads; with
// --per-site, the same number bounds its requests of every kind.
class PageLoadPool : public PageSlots {
public:
    PageLoadPool(const ParallelSettings& settings, SlotEngine& engine, PoolClock& clock);

    int slotCount() const override { return static_cast<int>(loads_.size()); }
    int browserSlots() const override { return settings_.browserSlots(); }
    void load(int slot, const std::string& address, Reading reading = Reading::Browser) override;
    void setDoneHandler(DoneHandler handler) override { done_ = std::move(handler); }
    void stopping() override;
    // Called once, outside of any event call, when a slot's new pages get no
    // renderer any more: the engine's processes have ended (a signal to the
    // whole process group, a kill). Nothing then loads; the run must end.
    void setEngineLostHandler(std::function<void()> handler) { engineLostHandler_ = std::move(handler); }
    // Every slot's PageLoad::setRunsRoute.
    void setRunsRoute(const PageLoad::RunsRoute& route)
    {
        for (PageLoad& l : loads_)
            l.setRunsRoute(route);
    }

    // What the engine tells of a slot's page (PageLoad says what each means).
    void tick();
    void documentLoaded(int slot);
    void documentChanged(int slot);
    void movedOn(int slot);
    void loadFailed(int slot, const LoadFailure& failure);
    void probed(int slot, std::uint64_t ticket, const ProbeAnswer& answer);
    void readDone(int slot, std::uint64_t ticket, ReadResult result);
    void retryAfterRead(int slot, std::uint64_t ticket, std::optional<std::int64_t> seconds);
    void blankShown(int slot, std::uint64_t ticket);
    void advanced(int slot, std::uint64_t ticket, const RoundMoves& moves);
    void fetched(int slot, std::uint64_t ticket, FetchAnswer answer);
    void rendererEnded(int slot, RendererLoss how = RendererLoss::Ended);
    void overMemory(int slot);

    // A request of the run's own to address's site: go(turn) is called,
    // outside of any call in, once the site's limit and delay let it be
    // sent; turnEnded(turn) once its answer came.
    void awaitTurn(const std::string& address, std::function<void(int turn)> go);
    void turnEnded(int turn);

    const ParallelSettings& settings() const { return settings_; }
    std::string stateOf(int slot) const { return loads_.at(static_cast<std::size_t>(slot)).stateName(); }
    // Lines in the slots, waiting or in flight.
    int busy() const;
    // What the run has learnt of the addresses its pages ask for data.
    AddressKnowledge& knowledge() { return readiness_.knowledge(); }

private:
    template <class Event>
    void on(int slot, Event event);
    // Takes the effects of every slot's events, starts the loads whose turn
    // it is, and, outermost, carries out what the slots asked and hands
    // out the outcomes, until nothing more comes of it.
    void settle();
    void collect(Ms now);
    // A request beside the slots' loads; its key in the scheduler.
    int newTurn(std::string site, std::uint64_t order, int slot, SlotAction action, std::function<void(int)> go);
    void endTurn(int key);
    // The turns of slot's line that wait go: its try is over.
    void dropWaitingTurns(int slot);
    void turnStarts(int key, Ms now);
    std::uint64_t placeOf(int slot, int sub) const { return order_[static_cast<std::size_t>(slot)] * kTurnsPerLine + sub; }

    const ParallelSettings settings_;
    SlotEngine& engine_;
    PoolClock& clock_;
    PageReadiness readiness_;
    LoadScheduler scheduler_;
    std::vector<PageLoad> loads_;
    std::vector<std::uint64_t> order_; // each slot's line's place in the list
    std::uint64_t taken_ = 0;
    DoneHandler done_;
    std::function<void()> engineLostHandler_;
    bool engineLost_ = false;
    bool engineLostTold_ = false;
    std::deque<std::pair<int, SlotAction>> actions_;
    std::deque<std::pair<int, PageOutcome>> outcomes_;
    // Requests beside the slots' loads, by their keys in the scheduler
    // (from slotCount() on): a slot's plain reading (its ticket), or the
    // run's own (go).
    struct Turn {
        int slot = -1;
        SlotAction action;
        std::function<void(int)> go;
        bool sent = false;
    };
    static constexpr std::uint64_t kTurnsPerLine = 4;
    std::map<int, Turn> turns_;
    std::vector<int> freeKeys_;
    std::deque<std::pair<int, std::function<void(int)>>> goes_;
    bool settling_ = false;
};

} // namespace lt
