// The fixture that drives one slot's loads event by event, the time passed in.
#pragma once
#include "parallel/PageLoad.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lt::test {

using K = SlotAction::Kind;
using Kinds = std::vector<K>;

inline constexpr const char* kAddress = "http://site.example/page";

inline ProbeAnswer earlier() { return {}; }

inline ProbeAnswer watched(bool ready)
{
    ProbeAnswer a;
    a.document = ProbeDocument::Watched;
    a.probe.parsed = true;
    a.probe.quietMs = ready ? 1000 : 0;
    return a;
}

inline ProbeAnswer unwatched()
{
    ProbeAnswer a;
    a.document = ProbeDocument::Unwatched;
    return a;
}

inline ReadResult readOf(std::vector<std::string> links, std::string location = kAddress)
{
    ReadResult r;
    r.location = std::move(location);
    r.links = std::move(links);
    return r;
}

inline ReadResult gone()
{
    ReadResult r;
    r.kind = ReadResult::Kind::Gone;
    return r;
}

struct Load : ::testing::Test {
    ParallelSettings settings;
    std::unique_ptr<PageReadiness> readiness;
    std::unique_ptr<PageLoad> load;
    Ms now = 0;
    SlotEffects fx; // what the last step brought about

    Load()
    {
        settings.timeoutMs = 5000; // link wait 5 s
        settings.retries = 2;
        settings.pageMemoryMiB = 300;
    }
    void make()
    {
        readiness = std::make_unique<PageReadiness>(settings.settleMs, ParallelSettings::kHoldMs);
        load = std::make_unique<PageLoad>(settings, *readiness);
    }
    // Takes the line and starts it at `at`.
    void begin(Ms at = 0)
    {
        if (!load)
            make();
        now = at;
        load->take(kAddress);
        ASSERT_TRUE(load->waiting());
        ASSERT_TRUE(load->pageFree());
        load->start(now);
        fx = load->takeEffects();
        ASSERT_EQ(kinds(), (Kinds{K::Navigate}));
        ASSERT_EQ(fx.actions[0].address, kAddress);
    }
    // The slot's new page (after an ended renderer) shows its blank
    // document, asked now, answered after `after` ms.
    void newPageShown(Ms after = 5)
    {
        ASSERT_EQ(kinds(), (Kinds{K::ShowBlank})) << load->stateName();
        EXPECT_FALSE(load->pageFree());
        const std::uint64_t t = ticket(K::ShowBlank);
        at(now + after, [&] { load->blankShown(t, now); });
        EXPECT_TRUE(load->pageFree());
    }
    // Its turn came again (after a pause or an ended renderer).
    void restart(Ms at)
    {
        now = at;
        ASSERT_TRUE(load->waiting());
        load->start(now);
        fx = load->takeEffects();
        ASSERT_EQ(kinds(), (Kinds{K::Navigate}));
    }
    Kinds kinds() const
    {
        Kinds k;
        for (const SlotAction& a : fx.actions)
            k.push_back(a.kind);
        return k;
    }
    std::uint64_t ticket(K kind) const
    {
        for (const SlotAction& a : fx.actions)
            if (a.kind == kind)
                return a.ticket;
        ADD_FAILURE() << "no such action";
        return 0;
    }
    // Moves the clock to `at`, ticking at every wake the load names on the
    // way; the effects of all of them.
    SlotEffects runTo(Ms at)
    {
        SlotEffects all;
        for (std::optional<Ms> w = load->nextWake(); w && *w <= at; w = load->nextWake()) {
            now = std::max(now, *w);
            load->tick(now);
            SlotEffects e = load->takeEffects();
            for (SlotAction& a : e.actions)
                all.actions.push_back(std::move(a));
            if (e.outcome)
                all.outcome = std::move(e.outcome);
            if (e.waitsUntil)
                all.waitsUntil = e.waitsUntil;
            all.siteFreed = all.siteFreed || e.siteFreed;
            if (all.outcome || all.waitsUntil)
                break;
        }
        now = std::max(now, at);
        fx = std::move(all);
        return fx;
    }
    // The next wake is a probe: ticks to it and answers it after `after` ms.
    void answerNextProbe(const ProbeAnswer& answer, Ms after = 10)
    {
        const std::optional<Ms> w = load->nextWake();
        ASSERT_TRUE(w);
        now = std::max(now, *w);
        load->tick(now);
        fx = load->takeEffects();
        ASSERT_EQ(kinds(), (Kinds{K::Probe})) << load->stateName() << " at " << now;
        now += after;
        load->probed(fx.actions[0].ticket, answer, now);
        fx = load->takeEffects();
    }
    template <class F>
    void at(Ms t, F event)
    {
        now = t;
        event();
        fx = load->takeEffects();
    }
    // The line is read: a Read asked now, and its answer.
    void expectRead() { ASSERT_EQ(kinds(), (Kinds{K::Read})) << load->stateName(); }
    void answerRead(ReadResult r, Ms after = 10)
    {
        const std::uint64_t t = ticket(K::Read);
        now += after;
        load->readDone(t, std::move(r), now);
        fx = load->takeEffects();
    }
    // The line ended and its page is being left for a blank one.
    void expectDelivered()
    {
        ASSERT_TRUE(fx.outcome);
        EXPECT_TRUE(fx.siteFreed);
        EXPECT_FALSE(load->hasLine());
    }
    // The blank page shows: the slot is free for the next line.
    void blank(Ms after = 5)
    {
        const std::uint64_t t = ticket(K::ShowBlank);
        now += after;
        load->blankShown(t, now);
        EXPECT_TRUE(load->pageFree());
        EXPECT_TRUE(load->takeEffects().actions.empty());
    }
};

} // namespace lt::test
