// The life of one slot's loads, driven event by event with the time passed in.
#include "search/PageLoad.h"

#include <gtest/gtest.h>

#include <random>

using namespace lt;

namespace {

using K = SlotAction::Kind;
using Kinds = std::vector<K>;

const char* const kAddress = "http://site.example/page";

ProbeAnswer earlier() { return {}; }

ProbeAnswer watched(bool ready)
{
    ProbeAnswer a;
    a.document = ProbeDocument::Watched;
    a.probe.parsed = true;
    a.probe.quietMs = ready ? 1000 : 0;
    return a;
}

ProbeAnswer unwatched()
{
    ProbeAnswer a;
    a.document = ProbeDocument::Unwatched;
    return a;
}

ReadResult readOf(std::vector<std::string> links, std::string location = kAddress)
{
    ReadResult r;
    r.location = std::move(location);
    r.links = std::move(links);
    return r;
}

ReadResult gone()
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

} // namespace

// ---- when a page is read ----

TEST_F(Load, APageIsReadOnceReadyAndItsPageLeftForABlankOne)
{
    begin(1000);
    EXPECT_EQ(load->nextWake(), 1000 + ParallelSettings::kProbeMs);
    EXPECT_FALSE(load->pageFree());
    answerNextProbe(earlier());
    EXPECT_TRUE(fx.actions.empty());
    answerNextProbe(watched(false));
    EXPECT_TRUE(fx.actions.empty());
    answerNextProbe(watched(true));
    expectRead();
    answerRead(readOf({"http://x/1", "http://x/2"}));
    expectDelivered();
    EXPECT_EQ(fx.outcome->location, kAddress);
    EXPECT_EQ(fx.outcome->links, (std::vector<std::string>{"http://x/1", "http://x/2"}));
    EXPECT_FALSE(fx.outcome->timedOut);
    EXPECT_FALSE(fx.outcome->error);
    EXPECT_FALSE(fx.outcome->failure);
    EXPECT_EQ(kinds(), (Kinds{K::ShowBlank}));
    EXPECT_FALSE(load->pageFree()); // no next line before the blank page shows
    blank();
    EXPECT_EQ(load->nextWake(), std::nullopt);
}

TEST_F(Load, APageNeverReadyIsStoppedAndReadAtItsTimeout)
{
    begin(0);
    while (*load->nextWake() + 30 < settings.timeoutMs)
        answerNextProbe(watched(false), 30);
    runTo(settings.timeoutMs);
    ASSERT_GE(fx.actions.size(), 2u);
    // Nothing changes under the reading.
    EXPECT_EQ(fx.actions[fx.actions.size() - 2].kind, K::Stop);
    EXPECT_EQ(kinds().back(), K::Read);
    answerRead(readOf({"http://x/1"}));
    expectDelivered();
    EXPECT_TRUE(fx.outcome->timedOut);
    EXPECT_EQ(fx.outcome->links, (std::vector<std::string>{"http://x/1"}));
}

TEST_F(Load, ATimeoutWithAProbeUnansweredStillReads)
{
    begin(0);
    runTo(settings.timeoutMs - 1); // a probe goes out, never answered
    EXPECT_EQ(kinds(), (Kinds{K::Probe}));
    runTo(settings.timeoutMs);
    EXPECT_EQ(kinds(), (Kinds{K::Stop, K::Read}));
}

TEST_F(Load, ANavigationWithoutADocumentIsReadAfterItsLoadEventAndTheSettle)
{
    settings.settleMs = 300;
    begin(0);
    answerNextProbe(earlier()); // at 110
    at(200, [&] { load->documentLoaded(now); });
    answerNextProbe(earlier(), 289); // asked at 210, at 499: settled 299 ms
    EXPECT_TRUE(fx.actions.empty());
    answerNextProbe(earlier(), 1); // at 600
    expectRead();
    answerRead(readOf({}, ""));
    expectDelivered();
    EXPECT_EQ(fx.outcome->location, "");
    EXPECT_FALSE(fx.outcome->timedOut);
}

TEST_F(Load, ADocumentWithoutTheWatchIsReadAfterItsLoadEventAndTheSettle)
{
    begin(0);
    answerNextProbe(unwatched());
    EXPECT_TRUE(fx.actions.empty());
    at(150, [&] { load->documentLoaded(now); });
    answerNextProbe(unwatched(), 190); // 400 - 150 = 250
    expectRead();
}

TEST_F(Load, ANewNavigationOfThePageRestartsTheSettle)
{
    begin(0);
    at(50, [&] { load->documentLoaded(now); });
    at(250, [&] { load->movedOn(now); });
    answerNextProbe(earlier(), 10); // the load event was of the page it left
    EXPECT_TRUE(fx.actions.empty());
    at(300, [&] { load->documentLoaded(now); });
    answerNextProbe(earlier(), 100); // asked at 360: settled 160 ms
    EXPECT_TRUE(fx.actions.empty());
    answerNextProbe(earlier(), 100);
    expectRead();
}

TEST_F(Load, ANavigationThatNeverLoadsIsReadAtTheTimeoutAsNothing)
{
    begin(0);
    while (*load->nextWake() + 50 < settings.timeoutMs)
        answerNextProbe(earlier(), 50);
    runTo(settings.timeoutMs);
    EXPECT_EQ(kinds().back(), K::Read);
    answerRead(readOf({}, ""));
    EXPECT_TRUE(fx.outcome->timedOut);
    EXPECT_EQ(fx.outcome->location, "");
}

TEST_F(Load, AnswersWithStaleTicketsAreIgnored)
{
    begin(0);
    runTo(100);
    const std::uint64_t first = ticket(K::Probe);
    at(120, [&] { load->documentChanged(now); }); // that look may never be answered
    EXPECT_EQ(load->nextWake(), 120);
    runTo(120);
    const std::uint64_t second = ticket(K::Probe);
    EXPECT_NE(second, first);
    at(130, [&] { load->probed(first, watched(true), now); });
    EXPECT_TRUE(fx.actions.empty());
    at(131, [&] { load->probed(0, watched(true), now); });
    EXPECT_TRUE(fx.actions.empty());
    at(132, [&] { load->probed(second, watched(true), now); });
    expectRead();
    const std::uint64_t read = ticket(K::Read);
    at(133, [&] { load->probed(second, watched(true), now); }); // twice
    EXPECT_TRUE(fx.actions.empty());
    at(134, [&] { load->readDone(read + 100, readOf({"http://stale/1"}), now); });
    EXPECT_FALSE(fx.outcome);
    at(135, [&] { load->blankShown(read, now); });
    at(135, [&] { load->retryAfterRead(read, 5, now); });
    EXPECT_TRUE(fx.actions.empty());
    at(140, [&] { load->readDone(read, readOf({"http://x/1"}), now); });
    expectDelivered();
    EXPECT_EQ(fx.outcome->links, (std::vector<std::string>{"http://x/1"}));
    const std::uint64_t blankTicket = ticket(K::ShowBlank);
    // The read's answer again, and a look's, after the line ended.
    at(150, [&] { load->readDone(read, readOf({"http://stale/2"}), now); });
    at(150, [&] { load->probed(second, watched(true), now); });
    EXPECT_FALSE(fx.outcome);
    EXPECT_TRUE(fx.actions.empty());
    EXPECT_FALSE(load->pageFree());
    at(160, [&] { load->blankShown(blankTicket, now); });
    EXPECT_TRUE(load->pageFree());
}

// ---- a document that goes away, a page that moves on ----

TEST_F(Load, AReadWhoseDocumentWentAwayWaitsForTheNextOne)
{
    begin(0);
    answerNextProbe(watched(true));
    expectRead();
    answerRead(gone()); // at 120
    EXPECT_TRUE(fx.actions.empty());
    EXPECT_FALSE(fx.outcome);
    EXPECT_EQ(load->nextWake(), now); // looked at again at once
    answerNextProbe(watched(true));
    expectRead();
    answerRead(readOf({"http://x/1"}));
    EXPECT_FALSE(fx.outcome->timedOut);
}

TEST_F(Load, ADocumentChangedUnderTheReadingIsGoneToo)
{
    begin(0);
    answerNextProbe(watched(true));
    expectRead();
    const std::uint64_t read = ticket(K::Read);
    at(200, [&] { load->documentChanged(now); });
    EXPECT_FALSE(fx.outcome);
    at(210, [&] { load->readDone(read, readOf({"http://old/1"}), now); });
    EXPECT_FALSE(fx.outcome); // the answer of the reading it replaced
    answerNextProbe(watched(true));
    expectRead();
}

TEST_F(Load, AtTheTimeoutAGoneDocumentIsReadOnceMoreAndThenGivesNothing)
{
    begin(0);
    runTo(settings.timeoutMs);
    EXPECT_EQ(kinds(), (Kinds{K::Probe, K::Stop, K::Read}));
    answerRead(gone());
    EXPECT_EQ(kinds(), (Kinds{K::Stop, K::Read}));
    answerRead(gone());
    expectDelivered();
    EXPECT_TRUE(fx.outcome->timedOut);
    EXPECT_EQ(fx.outcome->location, "");
    EXPECT_TRUE(fx.outcome->links.empty());
    EXPECT_FALSE(fx.outcome->error);
}

TEST_F(Load, AReadBeforeTheTimeoutThatComesBackGoneAfterItReadsOnceMore)
{
    begin(0);
    runTo(settings.timeoutMs - 1);
    const std::uint64_t probe = ticket(K::Probe);
    at(settings.timeoutMs - 1, [&] { load->probed(probe, watched(true), now); });
    expectRead();
    answerRead(gone(), 500);
    EXPECT_EQ(kinds(), (Kinds{K::Stop, K::Read}));
    answerRead(readOf({"http://x/1"}));
    EXPECT_TRUE(fx.outcome->timedOut);
    EXPECT_EQ(fx.outcome->links, (std::vector<std::string>{"http://x/1"}));
}

TEST_F(Load, MovingOnWhileReadGoesBackToLoadingUntilTheTimeout)
{
    begin(0);
    answerNextProbe(watched(true));
    expectRead();
    const std::uint64_t read = ticket(K::Read);
    at(150, [&] { load->movedOn(now); });
    EXPECT_TRUE(fx.actions.empty());
    at(160, [&] { load->readDone(read, gone(), now); }); // of the page it left
    EXPECT_FALSE(fx.outcome);
    EXPECT_EQ(load->nextWake(), 150);
    answerNextProbe(watched(false));
    EXPECT_TRUE(fx.actions.empty());
    // After the timeout a page that moves on is read where it stands.
    runTo(settings.timeoutMs);
    EXPECT_EQ(kinds().back(), K::Read);
    const std::uint64_t last = ticket(K::Read);
    at(settings.timeoutMs + 5, [&] { load->movedOn(now); });
    at(settings.timeoutMs + 10, [&] { load->readDone(last, readOf({"http://x/1"}), now); });
    expectDelivered();
    EXPECT_TRUE(fx.outcome->timedOut);
}

// ---- a renderer that does not answer, ends, or takes too much ----

TEST_F(Load, ALookNotAnsweredWithinTheLinkWaitEndsTheRendererAndGivesTheLineUp)
{
    settings.timeoutMs = 30000; // link wait 10 s, shorter than the timeout
    begin(0);
    runTo(100);
    EXPECT_EQ(kinds(), (Kinds{K::Probe}));
    EXPECT_EQ(load->nextWake(), 100 + ParallelSettings::kLongestLinkWaitMs);
    runTo(100 + ParallelSettings::kLongestLinkWaitMs - 1);
    EXPECT_TRUE(fx.actions.empty());
    runTo(100 + ParallelSettings::kLongestLinkWaitMs);
    EXPECT_EQ(kinds(), (Kinds{K::EndRenderer}));
    expectDelivered();
    EXPECT_EQ(fx.outcome->error, noAnswerWithin(ParallelSettings::kLongestLinkWaitMs));
    EXPECT_EQ(*fx.outcome->error, "The page did not answer within 10 seconds; its links cannot be read");
    EXPECT_FALSE(load->pageFree()); // until the renderer is gone
    at(now + 700, [&] { load->rendererEnded(now); });
    EXPECT_FALSE(fx.outcome);
    newPageShown();
}

TEST_F(Load, AReadNotAnsweredWithinTheLinkWaitEndsTheRendererAndGivesTheLineUp)
{
    begin(0);
    answerNextProbe(watched(true));
    expectRead();
    runTo(now + settings.linkWaitMs() - 1);
    EXPECT_TRUE(fx.actions.empty());
    runTo(now + 1);
    EXPECT_EQ(kinds(), (Kinds{K::EndRenderer}));
    EXPECT_EQ(fx.outcome->error, noAnswerWithin(5000));
}

TEST_F(Load, ARendererThatEndsUnderALineLoadsItAgainOnceAndGivesItUpTheSecondTime)
{
    begin(0);
    answerNextProbe(watched(false));
    at(500, [&] { load->rendererEnded(now); });
    EXPECT_FALSE(fx.outcome);
    ASSERT_TRUE(fx.waitsUntil);
    EXPECT_EQ(*fx.waitsUntil, 500); // at once, when its turn comes
    EXPECT_TRUE(fx.siteFreed);
    EXPECT_TRUE(load->waiting());
    newPageShown(); // a new page, whose navigation brings a new renderer
    restart(600);
    // Its deadline counts from the new start.
    EXPECT_EQ(load->nextWake(), 700);
    answerNextProbe(watched(true));
    expectRead();
    at(800, [&] { load->rendererEnded(now); });
    ASSERT_TRUE(fx.outcome);
    EXPECT_EQ(fx.outcome->error, kRendererEnded);
    EXPECT_FALSE(load->hasLine());
    newPageShown(); // its renderer is gone already: nothing to end
}

TEST_F(Load, TheEndsOfRenderersCountPerLine)
{
    begin(0);
    at(50, [&] { load->rendererEnded(now); });
    ASSERT_TRUE(fx.waitsUntil);
    newPageShown();
    restart(60);
    answerNextProbe(watched(true));
    answerRead(readOf({"http://x/1"}));
    blank();
    // The next line may lose its renderer once too.
    load->take("http://site.example/next");
    load->start(now);
    fx = load->takeEffects();
    at(now + 50, [&] { load->rendererEnded(now); });
    EXPECT_FALSE(fx.outcome);
    EXPECT_TRUE(fx.waitsUntil);
}

TEST_F(Load, TooMuchMemoryGivesTheLineUpWithItsReason)
{
    begin(0);
    answerNextProbe(watched(false));
    at(300, [&] { load->overMemory(now); });
    EXPECT_EQ(kinds(), (Kinds{K::EndRenderer}));
    expectDelivered();
    EXPECT_EQ(fx.outcome->error, tooMuchMemory(300));
    // The renderer being ended is no news.
    at(310, [&] { load->overMemory(now); });
    EXPECT_TRUE(fx.actions.empty());
}

TEST_F(Load, ARendererLostWhileThePageIsLeftBlamesNobody)
{
    // Ends by itself.
    begin(0);
    answerNextProbe(watched(true));
    answerRead(readOf({"http://x/1"}));
    ASSERT_TRUE(fx.outcome);
    at(now + 10, [&] { load->rendererEnded(now); });
    EXPECT_FALSE(fx.outcome);
    newPageShown();

    // Takes too much memory.
    begin(now);
    answerNextProbe(watched(true));
    answerRead(readOf({"http://x/1"}));
    at(now + 10, [&] { load->overMemory(now); });
    EXPECT_EQ(kinds(), (Kinds{K::EndRenderer}));
    EXPECT_FALSE(fx.outcome);
    at(now + 10, [&] { load->rendererEnded(now); });
    newPageShown();
}

TEST_F(Load, ARendererLostWhileTheLineWaitsOutItsPauseBlamesNobody)
{
    begin(0);
    at(100, [&] { load->loadFailed(networkFailure(-102, ""), now); });
    ASSERT_EQ(fx.waitsUntil, 1100);
    // The page being left hangs: ended, not held against the line.
    runTo(100 + ParallelSettings::kBlankWaitMs);
    EXPECT_EQ(kinds(), (Kinds{K::EndRenderer}));
    EXPECT_FALSE(fx.outcome);
    EXPECT_FALSE(fx.waitsUntil);
    EXPECT_TRUE(load->waiting());
    at(now + 100, [&] { load->rendererEnded(now); });
    EXPECT_FALSE(fx.waitsUntil); // its turn stays where it was
    newPageShown();
    restart(now);
    // Its renderer's first end under it is still the one that may come
    // from outside.
    at(now + 50, [&] { load->rendererEnded(now); });
    EXPECT_FALSE(fx.outcome);
    EXPECT_TRUE(fx.waitsUntil);
}

// A slot whose every new page shows nothing (a broken engine) would hold the
// line waiting for it for ever: it is given up after three.
TEST_F(Load, ASlotThatShowsNoPageAtAllGivesItsWaitingLineUp)
{
    begin(0);
    answerNextProbe(watched(true));
    answerRead(readOf({"http://x/1"}));
    load->take("http://site.example/next");
    for (int i = 1; i <= 3; ++i) {
        runTo(now + ParallelSettings::kBlankWaitMs);
        EXPECT_EQ(kinds(), (Kinds{K::EndRenderer})) << i;
        if (i == 3)
            break;
        EXPECT_FALSE(fx.outcome) << i;
        at(now + 10, [&] { load->rendererEnded(now); });
        EXPECT_EQ(kinds(), (Kinds{K::ShowBlank})) << i;
    }
    ASSERT_TRUE(fx.outcome);
    EXPECT_EQ(fx.outcome->error, "the browser shows no page in its slot");
}

TEST_F(Load, ABlankPageThatNeverShowsEndsTheRendererAndAnUnreportedEndTakesANewPage)
{
    begin(0);
    answerNextProbe(watched(true));
    answerRead(readOf({"http://x/1"}));
    ASSERT_EQ(kinds(), (Kinds{K::ShowBlank}));
    const Ms left = now;
    load->take("http://site.example/next");
    EXPECT_FALSE(load->pageFree());
    EXPECT_EQ(load->nextWake(), left + ParallelSettings::kBlankWaitMs);
    runTo(left + ParallelSettings::kBlankWaitMs - 1);
    EXPECT_TRUE(fx.actions.empty());
    runTo(left + ParallelSettings::kBlankWaitMs);
    EXPECT_EQ(kinds(), (Kinds{K::EndRenderer}));
    EXPECT_FALSE(fx.outcome); // the next line is at no fault
    EXPECT_TRUE(load->waiting());
    EXPECT_FALSE(load->pageFree());
    const Ms ended = now;
    EXPECT_EQ(load->nextWake(), ended + ParallelSettings::kRendererEndWaitMs);
    runTo(ended + ParallelSettings::kRendererEndWaitMs);
    ASSERT_EQ(kinds(), (Kinds{K::ReplacePage, K::ShowBlank}));
    fx.actions.erase(fx.actions.begin());
    EXPECT_EQ(load->nextWake(), now + ParallelSettings::kBlankWaitMs);
    newPageShown();
    EXPECT_EQ(load->nextWake(), std::nullopt);
    // A blank page that shows after all changes nothing.
    load->start(now);
    fx = load->takeEffects();
    EXPECT_EQ(kinds(), (Kinds{K::Navigate}));
}

// ---- failed loads ----

TEST_F(Load, AFailureThatMayPassPausesLongerEachTimeAndLoadsAgain)
{
    begin(0);
    at(200, [&] { load->loadFailed(networkFailure(-102, ""), now); });
    EXPECT_EQ(kinds(), (Kinds{K::ShowBlank}));
    EXPECT_EQ(fx.waitsUntil, 1200);
    EXPECT_TRUE(fx.siteFreed);
    EXPECT_FALSE(fx.outcome);
    EXPECT_TRUE(load->waiting());
    blank();
    restart(1200);
    at(1300, [&] { load->loadFailed(networkFailure(-102, ""), now); });
    EXPECT_EQ(fx.waitsUntil, 3300);
    blank();
    restart(3300);
    answerNextProbe(watched(true));
    answerRead(readOf({"http://x/1"}));
    expectDelivered();
    EXPECT_FALSE(fx.outcome->failure); // the try that worked failed in nothing
}

TEST_F(Load, AFailureWithoutADocumentIsGivenUpWithItsRetries)
{
    begin(0);
    for (int attempt = 1; attempt <= 2; ++attempt) {
        at(now + 100, [&] { load->loadFailed(networkFailure(-7, ""), now); });
        ASSERT_TRUE(fx.waitsUntil);
        blank();
        restart(*fx.waitsUntil);
    }
    at(now + 100, [&] { load->loadFailed(networkFailure(-7, ""), now); });
    expectDelivered();
    EXPECT_EQ(fx.outcome->error, "timed out (after 2 retries)");
    EXPECT_EQ(kinds(), (Kinds{K::ShowBlank}));
}

TEST_F(Load, AFailureThatWillNotPassIsGivenUpAtOnce)
{
    begin(0);
    at(100, [&] { load->loadFailed(networkFailure(-105, ""), now); });
    expectDelivered();
    EXPECT_EQ(fx.outcome->error, "host not found");
    blank();

    begin(now);
    at(now + 1, [&] { load->loadFailed(networkFailure(-102, ""), now); });
    blank();
    restart(*fx.waitsUntil);
    at(now + 1, [&] { load->loadFailed(certificateFailure(-202), now); });
    EXPECT_EQ(fx.outcome->error, "certificate not trusted (after 1 retry)");
}

TEST_F(Load, AnErrorPageNotTriedAgainIsReadWithItsFailureNoted)
{
    begin(0);
    at(150, [&] { load->loadFailed(httpStatusFailure(404), now); });
    EXPECT_TRUE(fx.actions.empty());
    EXPECT_FALSE(fx.outcome);
    answerNextProbe(watched(true));
    expectRead();
    answerRead(readOf({"http://x/menu"}));
    expectDelivered();
    EXPECT_EQ(fx.outcome->failure, "HTTP 404 Not Found");
    EXPECT_EQ(fx.outcome->links, (std::vector<std::string>{"http://x/menu"}));
    EXPECT_FALSE(fx.outcome->error);
}

TEST_F(Load, AnErrorPageOutOfRetriesIsReadWithItsRetries)
{
    settings.retries = 1;
    begin(0);
    at(100, [&] { load->loadFailed(httpStatusFailure(500), now); }); // no Retry-After asked
    EXPECT_EQ(kinds(), (Kinds{K::ShowBlank}));
    EXPECT_EQ(fx.waitsUntil, 1100);
    blank();
    restart(1100);
    at(1200, [&] { load->loadFailed(httpStatusFailure(500), now); });
    EXPECT_TRUE(fx.actions.empty());
    answerNextProbe(watched(true));
    answerRead(readOf({"http://x/menu"}));
    EXPECT_EQ(fx.outcome->failure, "HTTP 500 Internal Server Error (after 1 retry)");
}

TEST_F(Load, A503AsksItsRetryAfterAndPausesForIt)
{
    begin(0);
    at(100, [&] { load->loadFailed(httpStatusFailure(503), now); });
    EXPECT_EQ(kinds(), (Kinds{K::AskRetryAfter}));
    EXPECT_FALSE(fx.siteFreed); // still its page on screen
    EXPECT_FALSE(load->waiting());
    const std::uint64_t ask = ticket(K::AskRetryAfter);
    at(150, [&] { load->retryAfterRead(ask + 1, 1, now); });
    EXPECT_TRUE(fx.actions.empty());
    at(150, [&] { load->retryAfterRead(ask, 7, now); });
    EXPECT_EQ(kinds(), (Kinds{K::ShowBlank}));
    EXPECT_EQ(fx.waitsUntil, 7150);
    EXPECT_TRUE(fx.siteFreed);
    at(160, [&] { load->retryAfterRead(ask, 1, now); }); // twice
    EXPECT_TRUE(fx.actions.empty());
    EXPECT_FALSE(fx.waitsUntil);
}

TEST_F(Load, ARetryAfterShorterThanItsOwnPauseKeepsItsOwn)
{
    begin(0);
    at(100, [&] { load->loadFailed(httpStatusFailure(429), now); });
    at(110, [&] { load->retryAfterRead(ticket(K::AskRetryAfter), 0, now); });
    EXPECT_EQ(fx.waitsUntil, 1110);
    blank();
    restart(1110);
    at(1200, [&] { load->loadFailed(httpStatusFailure(429), now); });
    at(1210, [&] { load->retryAfterRead(ticket(K::AskRetryAfter), std::nullopt, now); });
    EXPECT_EQ(fx.waitsUntil, 3210);
}

TEST_F(Load, ARetryAfterNotAnsweredInTimeGivesTheOwnPause)
{
    begin(0);
    at(100, [&] { load->loadFailed(httpStatusFailure(503), now); });
    EXPECT_EQ(load->nextWake(), 100 + ParallelSettings::kRetryAfterWaitMs);
    runTo(100 + ParallelSettings::kRetryAfterWaitMs - 1);
    EXPECT_TRUE(fx.actions.empty());
    runTo(100 + ParallelSettings::kRetryAfterWaitMs);
    EXPECT_EQ(kinds(), (Kinds{K::ShowBlank}));
    EXPECT_EQ(fx.waitsUntil, 100 + ParallelSettings::kRetryAfterWaitMs + 1000);
}

TEST_F(Load, ARetryAfterTooLongReadsTheErrorPageAtOnceWithTheReason)
{
    begin(0);
    at(100, [&] { load->loadFailed(httpStatusFailure(503), now); });
    at(150, [&] { load->retryAfterRead(ticket(K::AskRetryAfter), 121, now); });
    expectRead();
    EXPECT_FALSE(fx.waitsUntil);
    answerRead(readOf({"http://x/menu"}));
    expectDelivered();
    EXPECT_EQ(fx.outcome->failure,
              "HTTP 503 Service Unavailable (Retry-After 121 seconds, longer than 120 seconds)");
    EXPECT_FALSE(fx.outcome->timedOut);
}

TEST_F(Load, AFailureWhileReadingTakesOverTheReading)
{
    begin(0);
    answerNextProbe(watched(true));
    expectRead();
    const std::uint64_t read = ticket(K::Read);
    // The status comes with the end of the load, after the page was ready.
    at(150, [&] { load->loadFailed(httpStatusFailure(503), now); });
    EXPECT_EQ(kinds(), (Kinds{K::AskRetryAfter}));
    at(160, [&] { load->readDone(read, readOf({"http://x/menu"}), now); });
    EXPECT_FALSE(fx.outcome); // its page is loaded again instead
}

TEST_F(Load, ARetryAfterWithinTheBoundIsWaitedForInFull)
{
    settings.retries = 10;
    begin(0);
    at(100, [&] { load->loadFailed(httpStatusFailure(429), now); });
    at(110, [&] { load->retryAfterRead(ticket(K::AskRetryAfter), RetryPolicy::kMaxRetryAfterSeconds, now); });
    EXPECT_EQ(fx.waitsUntil, 110 + ParallelSettings::kLongestRetryPauseMs);
}

// ---- every wait ends ----

// A failure that comes in the reading after the timeout, and a Retry-After
// too long, make one more reading: the try's bound holds it, and the line
// ends for the renderer's silence, not as "stuck".
TEST_F(Load, AReadAfterATooLongRetryAfterStaysWithinTheTrysBound)
{
    begin(0);
    const Ms bound = settings.attemptBoundMs(); // 5 + 3 * 5 + 3 + 3 s
    runTo(settings.timeoutMs - 1);
    at(settings.timeoutMs - 1, [&] { load->probed(ticket(K::Probe), watched(true), now); });
    expectRead();
    answerRead(gone(), settings.linkWaitMs() - 1); // after the timeout: read once more
    EXPECT_EQ(kinds(), (Kinds{K::Stop, K::Read}));
    // The status comes with the end of the load, under that reading.
    at(now + settings.linkWaitMs() - 1, [&] { load->loadFailed(httpStatusFailure(503), now); });
    EXPECT_EQ(kinds(), (Kinds{K::AskRetryAfter}));
    at(now + ParallelSettings::kRetryAfterWaitMs - 1,
       [&] { load->retryAfterRead(ticket(K::AskRetryAfter), 600, now); });
    expectRead();
    ASSERT_LE(now, bound);
    // The renderer does not answer this reading: the line must end within
    // the bound, for the renderer's silence, not as "stuck".
    EXPECT_LE(load->nextWake().value_or(bound + 1), bound);
    runTo(bound);
    ASSERT_TRUE(fx.outcome);
    EXPECT_EQ(fx.outcome->error, noAnswerWithin(settings.linkWaitMs()));
}

// An error page whose 429 comes again under each reading (it refreshes
// itself), each asking for too long a Retry-After: the first failure of a
// try decides, so the try stays within its bound.
TEST_F(Load, AStatusAgainUnderEachReadingStaysWithinTheTrysBound)
{
    settings.retries = 10;
    begin(0);
    runTo(100);
    at(settings.timeoutMs - 10, [&] { load->probed(ticket(K::Probe), watched(true), now); });
    expectRead();
    for (int i = 0; i < settings.retries && !fx.outcome; ++i) {
        at(now + 10, [&] { load->loadFailed(httpStatusFailure(429), now); });
        if (fx.actions.empty() || fx.actions[0].kind != K::AskRetryAfter)
            break;
        at(now + ParallelSettings::kRetryAfterWaitMs - 10,
           [&] { load->retryAfterRead(ticket(K::AskRetryAfter), 1000, now); });
        if (now > settings.attemptBoundMs())
            break;
    }
    EXPECT_LE(now, settings.attemptBoundMs());
    EXPECT_LE(load->nextWake().value_or(0), settings.attemptBoundMs());
}

// The site said 503 and the pause it asks for is being read when the
// renderer ends: the pause stands.
TEST_F(Load, ARendererEndingWhileTheRetryAfterIsAskedKeepsThePause)
{
    begin(0);
    at(100, [&] { load->loadFailed(httpStatusFailure(503), now); });
    EXPECT_EQ(kinds(), (Kinds{K::AskRetryAfter}));
    at(150, [&] { load->rendererEnded(now); });
    ASSERT_TRUE(fx.waitsUntil);
    EXPECT_GE(*fx.waitsUntil, 150 + 1000);
}


TEST(PageLoadWakes, NextWakeNamesTheNextMomentTickHasWork)
{
    // Random events at random times; between two wakes tick() changes
    // nothing, and at the wake it does something.
    for (unsigned seed = 1; seed <= 300; ++seed) {
        std::mt19937 rng(seed);
        const auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
        ParallelSettings settings;
        settings.timeoutMs = pick(1, 15) * 1000;
        settings.retries = pick(0, 3);
        settings.settleMs = pick(0, 500);
        PageReadiness readiness(settings.settleMs);
        PageLoad load(settings, readiness);
        Ms now = 0;
        std::vector<SlotAction> asked;
        const auto take = [&] {
            SlotEffects e = load.takeEffects();
            for (SlotAction& a : e.actions)
                asked.push_back(a);
            return e;
        };
        const auto lastTicket = [&](K kind) -> std::uint64_t {
            for (auto it = asked.rbegin(); it != asked.rend(); ++it)
                if (it->kind == kind)
                    return it->ticket;
            return 0;
        };
        int lines = 0;
        for (int step = 0; step < 400; ++step) {
            if (!load.hasLine() && lines < 5) {
                load.take("http://site.example/" + std::to_string(++lines));
            }
            if (load.waiting() && load.pageFree()) {
                load.start(now);
                take();
            }
            const std::optional<Ms> wake = load.nextWake();
            // An event before the wake, or the wake itself.
            if (pick(0, 2) > 0 || !wake) {
                if (wake && *wake > now) {
                    // Ticking before the wake does nothing.
                    now += pick(0, static_cast<int>(*wake - now - 1));
                    const std::string before = load.stateName();
                    load.tick(now);
                    const SlotEffects e = take();
                    ASSERT_TRUE(e.actions.empty() && !e.outcome && !e.waitsUntil)
                        << "seed " << seed << ": tick at " << now << " before its wake " << *wake << " acted, "
                        << before;
                    ASSERT_EQ(load.stateName(), before) << "seed " << seed;
                    ASSERT_EQ(load.nextWake(), wake) << "seed " << seed;
                } else if (!wake) {
                    now += pick(0, 500);
                }
                switch (pick(0, 12)) {
                case 0: load.probed(lastTicket(K::Probe), watched(pick(0, 1) == 1), now); break;
                case 1: load.probed(lastTicket(K::Probe), earlier(), now); break;
                case 2: load.readDone(lastTicket(K::Read), pick(0, 1) ? readOf({"http://x/1"}) : gone(), now); break;
                case 3: load.blankShown(lastTicket(K::ShowBlank), now); break;
                case 4: load.retryAfterRead(lastTicket(K::AskRetryAfter), pick(0, 200), now); break;
                case 5: load.documentLoaded(now); break;
                case 6: load.documentChanged(now); break;
                case 7: load.movedOn(now); break;
                case 8: load.loadFailed(pick(0, 1) ? httpStatusFailure(503) : networkFailure(-102, ""), now); break;
                case 9: load.rendererEnded(now); break;
                case 10: load.overMemory(now); break;
                default: break; // no event: only time passes
                }
                take();
                continue;
            }
            now = std::max(now, *wake);
            const std::string before = load.stateName();
            load.tick(now);
            const SlotEffects e = take();
            const bool acted = !e.actions.empty() || e.outcome || e.waitsUntil || load.stateName() != before
                || load.nextWake() != wake;
            ASSERT_TRUE(acted) << "seed " << seed << ": nothing to do at the wake " << now << ", " << before;
            if (e.outcome) {
                ASSERT_EQ(e.outcome->error.value_or("").find("stuck"), std::string::npos)
                    << "seed " << seed << ": " << *e.outcome->error;
            }
        }
    }
}
