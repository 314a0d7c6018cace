// One slot's loads: when a page is read, and a document that goes away under the reading.
#include "PageLoadFixture.h"


using namespace lt;
using namespace lt::test;

// ---- when a page is read ----

TEST_F(Load, APageIsReadOnceReadyAndItsPageLeftForABlankOne)
{
    // The load starts at 1000 ms, so its first probe falls due kProbeMs later, and the page counts
    // as taken from the start.
    begin(1000);
    EXPECT_EQ(load->nextWake(), 1000 + ParallelSettings::kProbeMs);
    EXPECT_FALSE(load->pageFree());
    // A probe that finds an earlier document gives no action, and neither does one of a watched
    // page that is not ready; only the third answer, ready, turns into a read.
    answerNextProbe(earlier());
    EXPECT_TRUE(fx.actions.empty());
    answerNextProbe(watched(false));
    EXPECT_TRUE(fx.actions.empty());
    answerNextProbe(watched(true));
    expectRead();
    // The read's links come back in the order given, and the location is the load's own address,
    // with no timeout, error or failure.
    answerRead(readOf({"http://x/1", "http://x/2"}));
    expectDelivered();
    EXPECT_EQ(fx.outcome->location, kAddress);
    EXPECT_EQ(fx.outcome->links, (std::vector<std::string>{"http://x/1", "http://x/2"}));
    EXPECT_FALSE(fx.outcome->timedOut);
    EXPECT_FALSE(fx.outcome->error);
    EXPECT_FALSE(fx.outcome->failure);
    // Delivery leaves a single action, showing a blank page.
    EXPECT_EQ(kinds(), (Kinds{K::ShowBlank}));
    EXPECT_FALSE(load->pageFree()); // no next line before the blank page shows
    blank();
    // Once the blank page shows, nothing is left to wake for.
    EXPECT_EQ(load->nextWake(), std::nullopt);
}

TEST_F(Load, APageNeverReadyIsStoppedAndReadAtItsTimeout)
{
    begin(0);
    // Each pass answers the pending probe not ready, 30 ms after it goes out. The loop stops while
    // the next wake plus 30 ms still falls short of the timeout, so no answer lands on or after
    // it.
    while (*load->nextWake() + 30 < settings.timeoutMs)
        answerNextProbe(watched(false), 30);
    runTo(settings.timeoutMs);
    ASSERT_GE(fx.actions.size(), 2u);
    // Nothing changes under the reading.
    EXPECT_EQ(fx.actions[fx.actions.size() - 2].kind, K::Stop);
    EXPECT_EQ(kinds().back(), K::Read);
    answerRead(readOf({"http://x/1"}));
    expectDelivered();
    // Links read at the timeout are kept, but the outcome is marked as timed out.
    EXPECT_TRUE(fx.outcome->timedOut);
    EXPECT_EQ(fx.outcome->links, (std::vector<std::string>{"http://x/1"}));
}

TEST_F(Load, ATimeoutWithAProbeUnansweredStillReads)
{
    begin(0);
    // No probe is answered here at all, and the unanswered one does not hold back the stop and the
    // read at the timeout.
    runTo(settings.timeoutMs - 1); // a probe goes out, never answered
    EXPECT_EQ(kinds(), (Kinds{K::Probe}));
    runTo(settings.timeoutMs);
    EXPECT_EQ(kinds(), (Kinds{K::Stop, K::Read}));
}

TEST_F(Load, ANavigationWithoutADocumentIsReadAfterItsLoadEventAndTheSettle)
{
    // With settleMs at 300, a page without the watch is read only once its load event is 300 ms
    // old.
    settings.settleMs = 300;
    begin(0);
    answerNextProbe(earlier()); // at 110
    at(200, [&] { load->documentLoaded(now); });
    answerNextProbe(earlier(), 289); // asked at 210, at 499: settled 299 ms
    // The load event is 299 ms old here, one short of the settle, so nothing is asked yet.
    EXPECT_TRUE(fx.actions.empty());
    answerNextProbe(earlier(), 1); // at 600
    // The load event is now 400 ms old, past the settle, so a read comes even though no answer
    // ever reported a watched page.
    expectRead();
    // The read gives an empty location, and the outcome keeps it empty instead of putting in the
    // address that was asked for.
    answerRead(readOf({}, ""));
    expectDelivered();
    EXPECT_EQ(fx.outcome->location, "");
    EXPECT_FALSE(fx.outcome->timedOut);
}

TEST_F(Load, ADocumentWithoutTheWatchIsReadAfterItsLoadEventAndTheSettle)
{
    begin(0);
    // Being parsed is not enough for a page without the watch: it still waits for a load event and
    // the settle.
    answerNextProbe(unwatched());
    EXPECT_TRUE(fx.actions.empty());
    at(150, [&] { load->documentLoaded(now); });
    answerNextProbe(unwatched(), 190); // 400 - 150 = 250
    // The answer lands 250 ms after the load event, which is enough for the fixture's default
    // settle.
    expectRead();
}

TEST_F(Load, ANewNavigationOfThePageRestartsTheSettle)
{
    begin(0);
    at(50, [&] { load->documentLoaded(now); });
    // Moving on at 250 stops the load event at 50 from counting.
    at(250, [&] { load->movedOn(now); });
    answerNextProbe(earlier(), 10); // the load event was of the page it left
    EXPECT_TRUE(fx.actions.empty());
    at(300, [&] { load->documentLoaded(now); });
    answerNextProbe(earlier(), 100); // asked at 360: settled 160 ms
    EXPECT_TRUE(fx.actions.empty());
    // The next probe is answered 100 ms after it goes out, and the load event at 300 has now
    // settled long enough for a read.
    answerNextProbe(earlier(), 100);
    expectRead();
}

TEST_F(Load, ANavigationThatNeverLoadsIsReadAtTheTimeoutAsNothing)
{
    begin(0);
    // Every answer reports an earlier document, so no load event of the new one ever counts.
    while (*load->nextWake() + 50 < settings.timeoutMs)
        answerNextProbe(earlier(), 50);
    runTo(settings.timeoutMs);
    EXPECT_EQ(kinds().back(), K::Read);
    answerRead(readOf({}, ""));
    // Timed out with an empty location: nothing of the new document was read.
    EXPECT_TRUE(fx.outcome->timedOut);
    EXPECT_EQ(fx.outcome->location, "");
}

TEST_F(Load, AnswersWithStaleTicketsAreIgnored)
{
    begin(0);
    runTo(100);
    const std::uint64_t first = ticket(K::Probe);
    // The document change at 120 asks for a new look at once, as nextWake shows, and leaves the
    // first probe outstanding.
    at(120, [&] { load->documentChanged(now); }); // that look may never be answered
    EXPECT_EQ(load->nextWake(), 120);
    runTo(120);
    const std::uint64_t second = ticket(K::Probe);
    EXPECT_NE(second, first);
    // Once the second probe is out, the first probe's ticket is stale and gives no action; ticket
    // 0 is ignored too.
    at(130, [&] { load->probed(first, watched(true), now); });
    EXPECT_TRUE(fx.actions.empty());
    at(131, [&] { load->probed(0, watched(true), now); });
    EXPECT_TRUE(fx.actions.empty());
    at(132, [&] { load->probed(second, watched(true), now); });
    expectRead();
    const std::uint64_t read = ticket(K::Read);
    // Repeating the answer that already started the read changes nothing.
    at(133, [&] { load->probed(second, watched(true), now); }); // twice
    EXPECT_TRUE(fx.actions.empty());
    at(134, [&] { load->readDone(read + 100, readOf({"http://stale/1"}), now); });
    EXPECT_FALSE(fx.outcome);
    // The read's ticket is not accepted for a blank page or a retry; only the read's own answer
    // moves the load on.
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
    // The slot stays taken until the blank page is reported with its own ShowBlank ticket.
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
    // A read that finds its document gone gives no outcome and makes the next probe due at once.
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
    // If the document changes while the read is out, that read's answer counts for nothing, even
    // when it has links.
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
    // A gone answer after the timeout brings one more stop and read.
    EXPECT_EQ(kinds(), (Kinds{K::Stop, K::Read}));
    answerRead(gone());
    // A second gone answer ends the line with an empty outcome that is timed out but carries no
    // error.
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
    // The gone answer lands 500 ms later, past the timeout, so the load stops and reads again
    // instead of probing.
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
    // The gone answer of the page it left sends the load back to probing, due from the move at
    // 150.
    EXPECT_EQ(load->nextWake(), 150);
    answerNextProbe(watched(false));
    EXPECT_TRUE(fx.actions.empty());
    // After the timeout a page that moves on is read where it stands.
    runTo(settings.timeoutMs);
    EXPECT_EQ(kinds().back(), K::Read);
    const std::uint64_t last = ticket(K::Read);
    // After the timeout, a move does not make the read count for nothing: its answer at +10 is
    // delivered, marked as timed out.
    at(settings.timeoutMs + 5, [&] { load->movedOn(now); });
    at(settings.timeoutMs + 10, [&] { load->readDone(last, readOf({"http://x/1"}), now); });
    expectDelivered();
    EXPECT_TRUE(fx.outcome->timedOut);
}

// The reading of a page of many links may take longer than the link wait,
// within --timeout; the wait is what its last look counted.
TEST_F(Load, TheReadingOfAPageOfManyLinksIsWaitedForLonger)
{
    settings.timeoutMs = 60000; // link wait 10 s
    begin(0);
    ProbeAnswer big = watched(true);
    // With 150000 links the read is waited for 25000 ms. That is longer than the 10 s link wait
    // but within the 60 s timeout.
    big.probe.links = 150000;
    answerNextProbe(big);
    expectRead();
    EXPECT_EQ(load->nextWake(), now + 25000);
    runTo(now + 25000);
    ASSERT_TRUE(fx.outcome);
    EXPECT_EQ(fx.outcome->error, noAnswerWithin(25000));
    settings.timeoutMs = 20000;
    // With the timeout at 20000, the wait for a million links comes out at 20000, no longer than
    // the timeout.
    EXPECT_EQ(settings.readWaitMs(1000000), 20000);
}
