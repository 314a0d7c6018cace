// One slot's loads with --scroll and --click: rounds after the first reading.
#include "PageLoadFixture.h"

using namespace lt;
using namespace lt::test;

namespace {

// Each test starts with scrolling on, five rounds at most and a 20 s timeout; a test changes these
// before it calls firstRead or begin.
struct ScrollLoad : Load {
    ScrollLoad()
    {
        settings.timeoutMs = 20000;
        settings.scroll = true;
        settings.scrollRounds = 5;
    }
    // The page is ready and read for the first time.
    void firstRead(std::vector<std::string> links)
    {
        // Starts at 0, answers the first probe ready and answers the read. The load is then either
        // delivered or asking for its first round.
        begin(0);
        answerNextProbe(watched(true));
        expectRead();
        answerRead(readOf(std::move(links)));
    }
    // A round is asked; its moves come back after `after` ms.
    void answerAdvance(RoundMoves moves, Ms after = 200)
    {
        // A round must be the only pending action, with a time budget above zero. Its moves are
        // answered with that Advance's ticket, `after` ms later on the test clock.
        ASSERT_EQ(kinds(), (Kinds{K::Advance})) << load->stateName();
        EXPECT_GT(fx.actions[0].budgetMs, 0);
        const std::uint64_t t = ticket(K::Advance);
        now += after;
        load->advanced(t, moves, now);
        fx = load->takeEffects();
    }
    // The page is ready again after the round, and read.
    void readAfterRound(std::vector<std::string> links, double extent)
    {
        // One probe answered not ready, then one answered ready, must bring a ReadSince. Its
        // result, with the extent set, is answered 10 ms later.
        answerNextProbe(watched(false));
        answerNextProbe(watched(true));
        ASSERT_EQ(kinds(), (Kinds{K::ReadSince})) << load->stateName();
        ReadResult r = readOf(std::move(links));
        r.extent = extent;
        const std::uint64_t t = ticket(K::ReadSince);
        now += 10;
        load->readDone(t, std::move(r), now);
        fx = load->takeEffects();
    }
};

using Links = std::vector<std::string>;

} // namespace

TEST_F(ScrollLoad, APageIsScrolledWhileItGrowsAndItsLinksGatheredInTheOrderTheyCame)
{
    firstRead({"/1", "/2"});
    // With scrolling on, the first reading delivers nothing and asks for a round instead.
    EXPECT_FALSE(fx.outcome);
    answerAdvance({true, false, 1000, false});
    // The round's moves bring no action at once; the page is probed before it is read again.
    EXPECT_TRUE(fx.actions.empty());
    readAfterRound({"/1", "/2", "/3", "/4"}, 1800);
    answerAdvance({true, false, 1800, false});
    // This reading shows the same extent, 1800, as the one before it, and the load delivers
    // instead of asking for a third round.
    readAfterRound({"/1", "/2", "/3", "/4"}, 1800);
    expectDelivered();
    // The links of every reading are kept once each, in the order they were first seen.
    EXPECT_EQ(fx.outcome->links, (Links{"/1", "/2", "/3", "/4"}));
    EXPECT_EQ(fx.outcome->location, kAddress);
    EXPECT_FALSE(fx.outcome->scrollStoppedAtBound);
    EXPECT_FALSE(fx.outcome->timedOut);
    EXPECT_EQ(kinds(), (Kinds{K::ShowBlank}));
}

TEST_F(ScrollLoad, APageThatDoesNotScrollIsDeliveredWithoutAnotherWait)
{
    firstRead({"/1", "/1"});
    // A round that moved nothing ends the load at once with the first reading's links, the
    // repeated /1 included.
    answerAdvance({false, false, 600, false});
    expectDelivered();
    EXPECT_EQ(fx.outcome->links, (Links{"/1", "/1"}));
    EXPECT_FALSE(fx.outcome->scrollStoppedAtBound);
}

TEST_F(ScrollLoad, AnEndlessFeedStopsAtTheMostRoundsWithItsLinksSoFar)
{
    // With two rounds at most, the reading after the second round delivers even though the page
    // kept growing, and the outcome says the bound stopped it.
    settings.scrollRounds = 2;
    firstRead({"/1"});
    answerAdvance({true, false, 1000, false});
    readAfterRound({"/2"}, 2000);
    answerAdvance({true, false, 2000, false});
    readAfterRound({"/3"}, 3000);
    expectDelivered();
    EXPECT_EQ(fx.outcome->links, (Links{"/1", "/2", "/3"}));
    EXPECT_TRUE(fx.outcome->scrollStoppedAtBound);
    EXPECT_FALSE(fx.outcome->error);
    EXPECT_FALSE(fx.outcome->timedOut);
}

TEST_F(ScrollLoad, TheDeadlineDuringARoundReadsWhatThePageShowedSoFar)
{
    settings.timeoutMs = 5000; // the round's answer could come until then
    firstRead({"/1"});
    ASSERT_EQ(kinds(), (Kinds{K::Advance}));
    runTo(settings.timeoutMs);
    // A timeout during a round stops the page and reads what came since the last reading. The
    // result is marked as stopped at the bound, not as timed out.
    EXPECT_EQ(kinds(), (Kinds{K::Stop, K::ReadSince}));
    ReadResult r = readOf({"/1", "/2"});
    const std::uint64_t t = ticket(K::ReadSince);
    now += 10;
    load->readDone(t, std::move(r), now);
    fx = load->takeEffects();
    expectDelivered();
    EXPECT_EQ(fx.outcome->links, (Links{"/1", "/2"}));
    EXPECT_TRUE(fx.outcome->scrollStoppedAtBound);
    EXPECT_FALSE(fx.outcome->timedOut);
}

TEST_F(ScrollLoad, TheDeadlineWhileWaitingAfterARoundReadsAndStops)
{
    settings.timeoutMs = 3000; // before the round's wait is over
    firstRead({"/1"});
    answerAdvance({true, false, 1000, false});
    while (*load->nextWake() + 30 < settings.timeoutMs)
        answerNextProbe(watched(false), 30);
    runTo(settings.timeoutMs);
    // The timeout falls while probing after a round, and it still ends in a ReadSince rather than
    // a fresh Read.
    EXPECT_EQ(kinds().back(), K::ReadSince);
    const std::uint64_t t = ticket(K::ReadSince);
    load->readDone(t, readOf({"/2"}), now + 5);
    fx = load->takeEffects();
    expectDelivered();
    EXPECT_EQ(fx.outcome->links, (Links{"/1", "/2"}));
    EXPECT_TRUE(fx.outcome->scrollStoppedAtBound);
}

TEST_F(ScrollLoad, APageReadAtItsTimeoutHasNoRounds)
{
    settings.timeoutMs = 5000; // no look unanswered for longer than the link wait
    begin(0);
    runTo(settings.timeoutMs);
    // No reading was done before the timeout, so the timeout's Read is the only one and no round
    // follows.
    EXPECT_EQ(kinds().back(), K::Read);
    answerRead(readOf({"/1"}));
    expectDelivered();
    EXPECT_TRUE(fx.outcome->timedOut);
    EXPECT_FALSE(fx.outcome->scrollStoppedAtBound);
}

TEST_F(ScrollLoad, WithoutScrollingAPageIsDeliveredAtItsFirstReading)
{
    // With scrolling off and no selectors to click, no round is asked.
    settings.scroll = false;
    firstRead({"/1"});
    expectDelivered();
    EXPECT_EQ(fx.outcome->links, (Links{"/1"}));
}

TEST_F(ScrollLoad, PressingAloneGoesOnWhilePressesAddLinks)
{
    settings.scroll = false;
    settings.clickSelectors = {"button.more"};
    firstRead({"/1"});
    // A round that only pressed is followed by a reading; the next round presses nothing and ends
    // the load.
    answerAdvance({false, true, 800, false});
    readAfterRound({"/1", "/2"}, 800);
    // The button is gone: nothing pressed, nothing waited for.
    answerAdvance({false, false, 800, false});
    expectDelivered();
    EXPECT_EQ(fx.outcome->links, (Links{"/1", "/2"}));
    EXPECT_FALSE(fx.outcome->scrollStoppedAtBound);
}

TEST_F(ScrollLoad, APressThatNavigatesIsWaitedForAndTheNextDocumentRead)
{
    firstRead({"/1"});
    ASSERT_EQ(kinds(), (Kinds{K::Advance}));
    // A move while the round is out brings no action; the next ready document is read, and another
    // round is asked.
    at(now + 50, [&] { load->movedOn(now); });
    EXPECT_TRUE(fx.actions.empty());
    readAfterRound({"/2"}, 500);
    ASSERT_EQ(kinds(), (Kinds{K::Advance}));
}

TEST_F(ScrollLoad, ARoundWhoseAnswerNeverComesHasHung)
{
    firstRead({"/1"});
    ASSERT_EQ(kinds(), (Kinds{K::Advance}));
    // The round is never answered, so one ms before the timeout the renderer is ended and an
    // outcome is given.
    runTo(settings.timeoutMs - 1);
    EXPECT_EQ(kinds(), (Kinds{K::EndRenderer}));
    EXPECT_TRUE(fx.outcome);
}

TEST_F(ScrollLoad, AnUnreadableReadingAfterARoundKeepsWhatWasGathered)
{
    firstRead({"/1"});
    answerAdvance({true, false, 1000, false});
    answerNextProbe(watched(true));
    ReadResult r;
    // After a round, an Unreadable result drops its error, and the links of the first reading are
    // delivered.
    r.kind = ReadResult::Kind::Unreadable;
    r.error = "no links";
    load->readDone(ticket(K::ReadSince), std::move(r), now + 5);
    fx = load->takeEffects();
    expectDelivered();
    EXPECT_EQ(fx.outcome->links, (Links{"/1"}));
    EXPECT_FALSE(fx.outcome->error);
}

TEST_F(ScrollLoad, AStaleRoundAnswerIsIgnored)
{
    firstRead({"/1"});
    const std::uint64_t t = ticket(K::Advance);
    // A ticket 100 past the round's is stale: it gives no action and leaves the state unchanged.
    load->advanced(t + 100, {true, false, 0, false}, now + 10);
    EXPECT_TRUE(load->takeEffects().actions.empty());
    EXPECT_EQ(load->stateName(), "scrolling (page showing it)");
}

// A feed that never stands still after a round is read after the round's
// wait, so that --scroll-max bounds its time, not only its rounds.
TEST_F(ScrollLoad, APageThatNeverSettlesAfterARoundIsReadAfterTheRoundWait)
{
    settings.scrollRounds = 1;
    firstRead({"/1"});
    answerAdvance({true, false, 1000, false});
    // The probes never report ready, yet the reading still comes kLongestRoundWaitMs after the
    // round's answer.
    const Ms readBy = now + ParallelSettings::kLongestRoundWaitMs;
    while (*load->nextWake() < readBy)
        answerNextProbe(watched(false), 30);
    runTo(readBy);
    load->readDone(ticket(K::ReadSince), readOf({"/1", "/2"}), now + 5);
    fx = load->takeEffects();
    expectDelivered();
    EXPECT_TRUE(fx.outcome->scrollStoppedAtBound);
}
