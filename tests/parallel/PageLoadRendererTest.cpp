// One slot's loads: renderers that do not answer, end or take too much, and blank pages that do not show.
#include "PageLoadFixture.h"


using namespace lt;
using namespace lt::test;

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

// A stopping search waits for nothing more: a line that waits for its turn or
// a retry, or whose renderer ends under it, comes back undone.
TEST_F(Load, AStoppingSearchGetsBackWhatWouldWaitOrLoadAgain)
{
    begin(0);
    at(100, [&] { load->loadFailed(networkFailure(-102, ""), now); });
    ASSERT_TRUE(fx.waitsUntil);
    at(200, [&] { load->stopping(now); });
    ASSERT_TRUE(fx.outcome);
    EXPECT_TRUE(fx.outcome->undone);
    EXPECT_FALSE(load->hasLine());

    make();
    begin(0);
    at(50, [&] { load->stopping(now); });
    EXPECT_FALSE(fx.outcome); // in the renderer: still read
    at(100, [&] { load->rendererEnded(now); });
    ASSERT_TRUE(fx.outcome);
    EXPECT_TRUE(fx.outcome->undone);
}

// When the engine's processes have all ended, every new page loses its
// renderer at once: after three the slot asks for nothing more.
TEST_F(Load, NewPagesThatGetNoRendererLoseTheEngine)
{
    begin(0);
    at(100, [&] { load->rendererEnded(now); }); // the first end may be a kill
    for (int i = 1; i <= 3; ++i) {
        ASSERT_EQ(kinds(), (Kinds{K::ShowBlank})) << i;
        at(now + 5, [&] { load->rendererEnded(now, RendererLoss::Crashed); });
    }
    EXPECT_TRUE(fx.engineLost);
    ASSERT_TRUE(fx.outcome);
    EXPECT_TRUE(fx.outcome->undone);
    runTo(now + 60000);
    EXPECT_TRUE(fx.actions.empty());
}
