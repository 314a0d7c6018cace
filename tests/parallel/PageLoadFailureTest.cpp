// One slot's loads: failures, retries and Retry-After, and every wait ending.
#include "PageLoadFixture.h"

#include <random>

using namespace lt;
using namespace lt::test;

// ---- failed loads ----

TEST_F(Load, AFailureThatMayPassPausesLongerEachTimeAndLoadsAgain)
{
    begin(0);
    // The fixture's default of 2 retries holds here; a -102 failure at 200 is retried: the page is
    // left for a blank one and the slot pauses 1000 ms, so waitsUntil is 200 + 1000 = 1200, with
    // no outcome yet.
    at(200, [&] { load->loadFailed(networkFailure(-102, ""), now); });
    EXPECT_EQ(kinds(), (Kinds{K::ShowBlank}));
    EXPECT_EQ(fx.waitsUntil, 1200);
    EXPECT_TRUE(fx.siteFreed);
    EXPECT_FALSE(fx.outcome);
    EXPECT_TRUE(load->waiting());
    blank();
    restart(1200);
    // The second failure doubles the pause: 1300 + 2000 = 3300.
    at(1300, [&] { load->loadFailed(networkFailure(-102, ""), now); });
    EXPECT_EQ(fx.waitsUntil, 3300);
    blank();
    restart(3300);
    // The third try loads and is read, and the line is delivered as a plain success.
    answerNextProbe(watched(true));
    answerRead(readOf({"http://x/1"}));
    expectDelivered();
    EXPECT_FALSE(fx.outcome->failure); // the try that worked failed in nothing
}

TEST_F(Load, AFailureWithoutADocumentIsGivenUpWithItsRetries)
{
    begin(0);
    // With 2 retries allowed, the first two failures each pause, and the next try starts at the
    // wake the pause named.
    for (int attempt = 1; attempt <= 2; ++attempt) {
        at(now + 100, [&] { load->loadFailed(networkFailure(-7, ""), now); });
        ASSERT_TRUE(fx.waitsUntil);
        blank();
        restart(*fx.waitsUntil);
    }
    // A third failure has no retry left, so the line ends with the timed-out error naming both
    // retries, its page left for a blank one.
    at(now + 100, [&] { load->loadFailed(networkFailure(-7, ""), now); });
    expectDelivered();
    EXPECT_EQ(fx.outcome->error, "timed out (after 2 retries)");
    EXPECT_EQ(kinds(), (Kinds{K::ShowBlank}));
}

TEST_F(Load, AFailureThatWillNotPassIsGivenUpAtOnce)
{
    begin(0);
    // A -105 failure is not retried: the line ends at its first failure with no pause and no retry
    // count in the message.
    at(100, [&] { load->loadFailed(networkFailure(-105, ""), now); });
    expectDelivered();
    EXPECT_EQ(fx.outcome->error, "host not found");
    blank();

    // The same load takes a second line, started where the first one ended.
    begin(now);
    at(now + 1, [&] { load->loadFailed(networkFailure(-102, ""), now); });
    blank();
    restart(*fx.waitsUntil);
    // A certificate failure also ends the line at once, yet its message still counts the retry
    // spent on the earlier -102.
    at(now + 1, [&] { load->loadFailed(certificateFailure(-202), now); });
    EXPECT_EQ(fx.outcome->error, "certificate not trusted (after 1 retry)");
}

TEST_F(Load, AnErrorPageNotTriedAgainIsReadWithItsFailureNoted)
{
    begin(0);
    // A 404 asks nothing and delivers nothing: the load carries on to probe and read the error
    // page as if it had loaded.
    at(150, [&] { load->loadFailed(httpStatusFailure(404), now); });
    EXPECT_TRUE(fx.actions.empty());
    EXPECT_FALSE(fx.outcome);
    answerNextProbe(watched(true));
    expectRead();
    answerRead(readOf({"http://x/menu"}));
    expectDelivered();
    // The status is kept as the failure text beside the links read, while error stays empty
    // because the line itself did not fail.
    EXPECT_EQ(fx.outcome->failure, "HTTP 404 Not Found");
    EXPECT_EQ(fx.outcome->links, (std::vector<std::string>{"http://x/menu"}));
    EXPECT_FALSE(fx.outcome->error);
}

TEST_F(Load, AnErrorPageOutOfRetriesIsReadWithItsRetries)
{
    // One retry only, so the second 500 finds none left.
    settings.retries = 1;
    begin(0);
    at(100, [&] { load->loadFailed(httpStatusFailure(500), now); }); // no Retry-After asked
    EXPECT_EQ(kinds(), (Kinds{K::ShowBlank}));
    // Without a Retry-After the 500 pauses the load's own 1000 ms: 100 + 1000 = 1100.
    EXPECT_EQ(fx.waitsUntil, 1100);
    blank();
    restart(1100);
    // Out of retries, the error page is read as the 404 was, with no pause and no action asked.
    at(1200, [&] { load->loadFailed(httpStatusFailure(500), now); });
    EXPECT_TRUE(fx.actions.empty());
    answerNextProbe(watched(true));
    answerRead(readOf({"http://x/menu"}));
    // The failure text gets the retry count added.
    EXPECT_EQ(fx.outcome->failure, "HTTP 500 Internal Server Error (after 1 retry)");
}

TEST_F(Load, A503AsksItsRetryAfterAndPausesForIt)
{
    begin(0);
    // A 503 first asks the page for its Retry-After; the page stays in place for that ask, so the
    // site is not freed and the slot is not waiting yet.
    at(100, [&] { load->loadFailed(httpStatusFailure(503), now); });
    EXPECT_EQ(kinds(), (Kinds{K::AskRetryAfter}));
    EXPECT_FALSE(fx.siteFreed); // still its page on screen
    EXPECT_FALSE(load->waiting());
    const std::uint64_t ask = ticket(K::AskRetryAfter);
    // An answer carrying a ticket other than the one asked is ignored.
    at(150, [&] { load->retryAfterRead(ask + 1, 1, now); });
    EXPECT_TRUE(fx.actions.empty());
    // The pause counts from the answer's time: 150 + 7 × 1000 = 7150, and only now is the site
    // freed.
    at(150, [&] { load->retryAfterRead(ask, 7, now); });
    EXPECT_EQ(kinds(), (Kinds{K::ShowBlank}));
    EXPECT_EQ(fx.waitsUntil, 7150);
    EXPECT_TRUE(fx.siteFreed);
    // Only the first answer to a ticket counts; a second one brings neither an action nor a wait.
    at(160, [&] { load->retryAfterRead(ask, 1, now); }); // twice
    EXPECT_TRUE(fx.actions.empty());
    EXPECT_FALSE(fx.waitsUntil);
}

TEST_F(Load, ARetryAfterShorterThanItsOwnPauseKeepsItsOwn)
{
    begin(0);
    // A 429 asks for a Retry-After as a 503 does.
    at(100, [&] { load->loadFailed(httpStatusFailure(429), now); });
    // A Retry-After of 0 is shorter than the own 1000 ms pause, so the longer one wins: 110 + 1000
    // = 1110.
    at(110, [&] { load->retryAfterRead(ticket(K::AskRetryAfter), 0, now); });
    EXPECT_EQ(fx.waitsUntil, 1110);
    blank();
    restart(1110);
    at(1200, [&] { load->loadFailed(httpStatusFailure(429), now); });
    // No Retry-After at all leaves the own pause, now doubled: 1210 + 2000 = 3210.
    at(1210, [&] { load->retryAfterRead(ticket(K::AskRetryAfter), std::nullopt, now); });
    EXPECT_EQ(fx.waitsUntil, 3210);
}

TEST_F(Load, ARetryAfterNotAnsweredInTimeGivesTheOwnPause)
{
    begin(0);
    at(100, [&] { load->loadFailed(httpStatusFailure(503), now); });
    // While the Retry-After is asked, the load's next wake is the deadline for its answer.
    EXPECT_EQ(load->nextWake(), 100 + ParallelSettings::kRetryAfterWaitMs);
    // One ms before that deadline, ticking does nothing.
    runTo(100 + ParallelSettings::kRetryAfterWaitMs - 1);
    EXPECT_TRUE(fx.actions.empty());
    // At the deadline the load gives up on the answer and pauses its own 1000 ms from there.
    runTo(100 + ParallelSettings::kRetryAfterWaitMs);
    EXPECT_EQ(kinds(), (Kinds{K::ShowBlank}));
    EXPECT_EQ(fx.waitsUntil, 100 + ParallelSettings::kRetryAfterWaitMs + 1000);
}

TEST_F(Load, ARetryAfterTooLongReadsTheErrorPageAtOnceWithTheReason)
{
    begin(0);
    at(100, [&] { load->loadFailed(httpStatusFailure(503), now); });
    // 121 seconds is past the 120 seconds the message names, so the load reads the error page now
    // instead of pausing.
    at(150, [&] { load->retryAfterRead(ticket(K::AskRetryAfter), 121, now); });
    expectRead();
    EXPECT_FALSE(fx.waitsUntil);
    answerRead(readOf({"http://x/menu"}));
    expectDelivered();
    EXPECT_EQ(fx.outcome->failure,
              "HTTP 503 Service Unavailable (Retry-After 121 seconds, longer than 120 seconds)");
    // The line is not marked timed out, because its page was read.
    EXPECT_FALSE(fx.outcome->timedOut);
}

TEST_F(Load, AFailureWhileReadingTakesOverTheReading)
{
    begin(0);
    answerNextProbe(watched(true));
    // The page was already found ready and its Read asked when the failure arrives.
    expectRead();
    const std::uint64_t read = ticket(K::Read);
    // The status comes with the end of the load, after the page was ready.
    at(150, [&] { load->loadFailed(httpStatusFailure(503), now); });
    EXPECT_EQ(kinds(), (Kinds{K::AskRetryAfter}));
    // The answer to the Read asked before the failure brings no outcome, because the Retry-After
    // ask has replaced that reading.
    at(160, [&] { load->readDone(read, readOf({"http://x/menu"}), now); });
    EXPECT_FALSE(fx.outcome); // its page is loaded again instead
}

TEST_F(Load, ARetryAfterWithinTheBoundIsWaitedForInFull)
{
    settings.retries = 10;
    begin(0);
    at(100, [&] { load->loadFailed(httpStatusFailure(429), now); });
    // A Retry-After exactly at its bound is not too long; the load pauses for it, which must come
    // to kLongestRetryPauseMs.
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
    // The page is found ready just before the timeout, so its Read is asked within the try.
    runTo(settings.timeoutMs - 1);
    at(settings.timeoutMs - 1, [&] { load->probed(ticket(K::Probe), watched(true), now); });
    expectRead();
    // The Read answers Gone after the timeout has passed, so the load stops the page and reads it
    // once more rather than retrying.
    answerRead(gone(), settings.linkWaitMs() - 1); // after the timeout: read once more
    EXPECT_EQ(kinds(), (Kinds{K::Stop, K::Read}));
    // The status comes with the end of the load, under that reading.
    at(now + settings.linkWaitMs() - 1, [&] { load->loadFailed(httpStatusFailure(503), now); });
    EXPECT_EQ(kinds(), (Kinds{K::AskRetryAfter}));
    // A 600-second Retry-After, answered just inside the ask's deadline, is too long, so the page
    // is read yet again at once.
    at(now + ParallelSettings::kRetryAfterWaitMs - 1,
       [&] { load->retryAfterRead(ticket(K::AskRetryAfter), 600, now); });
    expectRead();
    ASSERT_LE(now, bound);
    // The renderer does not answer this reading: the line must end within
    // the bound, for the renderer's silence, not as "stuck".
    EXPECT_LE(load->nextWake().value_or(bound + 1), bound);
    // runTo ticks through every wake up to the bound; as the renderer never answers, the error is
    // the one for no answer within the link wait.
    runTo(bound);
    ASSERT_TRUE(fx.outcome);
    EXPECT_EQ(fx.outcome->error, noAnswerWithin(settings.linkWaitMs()));
}

// An error page whose 429 comes again under each reading (it refreshes
// itself), each asking for too long a Retry-After: the first failure of a
// try decides, so the try stays within its bound.
TEST_F(Load, AStatusAgainUnderEachReadingStaysWithinTheTrysBound)
{
    // Ten retries let the loop run long enough that only the try's bound could stop it.
    settings.retries = 10;
    begin(0);
    runTo(100);
    // The probe is answered 10 ms before the timeout, so the reading starts late in the try.
    at(settings.timeoutMs - 10, [&] { load->probed(ticket(K::Probe), watched(true), now); });
    expectRead();
    // Each round a 429 comes under the reading; once the load stops asking for a Retry-After, the
    // try's first failure has already decided it and the loop ends.
    for (int i = 0; i < settings.retries && !fx.outcome; ++i) {
        at(now + 10, [&] { load->loadFailed(httpStatusFailure(429), now); });
        if (fx.actions.empty() || fx.actions[0].kind != K::AskRetryAfter)
            break;
        // Each 1000-second Retry-After is far past its bound, so each one would bring one more
        // reading.
        at(now + ParallelSettings::kRetryAfterWaitMs - 10,
           [&] { load->retryAfterRead(ticket(K::AskRetryAfter), 1000, now); });
        // The loop also stops once the clock passes the bound, so the checks below see how far it
        // got.
        if (now > settings.attemptBoundMs())
            break;
    }
    EXPECT_LE(now, settings.attemptBoundMs());
    // Here a missing wake counts as 0 and passes: only a wake that is named must lie within the
    // bound.
    EXPECT_LE(load->nextWake().value_or(0), settings.attemptBoundMs());
}

// The site said 503 and the pause it asks for is being read when the
// renderer ends: the pause stands.
TEST_F(Load, ARendererEndingWhileTheRetryAfterIsAskedKeepsThePause)
{
    begin(0);
    at(100, [&] { load->loadFailed(httpStatusFailure(503), now); });
    EXPECT_EQ(kinds(), (Kinds{K::AskRetryAfter}));
    // The renderer ends before the Retry-After is answered; the slot still pauses at least its own
    // 1000 ms from that moment.
    at(150, [&] { load->rendererEnded(now); });
    ASSERT_TRUE(fx.waitsUntil);
    EXPECT_GE(*fx.waitsUntil, 150 + 1000);
}

TEST(PageLoadWakes, NextWakeNamesTheNextMomentTickHasWork)
{
    // Random events at random times; between two wakes tick() changes
    // nothing, and at the wake it does something.
    for (unsigned seed = 1; seed <= 300; ++seed) {
        // Each seed gives its own run that can be repeated, and every failure message names it.
        std::mt19937 rng(seed);
        const auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
        ParallelSettings settings;
        // Timeouts of 1 to 15 s, 0 to 3 retries and 0 to 500 ms of settling vary the bounds the
        // wakes are taken from.
        settings.timeoutMs = pick(1, 15) * 1000;
        settings.retries = pick(0, 3);
        settings.settleMs = pick(0, 500);
        PageReadiness readiness(settings.settleMs);
        PageLoad load(settings, readiness);
        Ms now = 0;
        std::vector<SlotAction> asked;
        // take records every action asked, so that events can answer the newest ticket of each
        // kind.
        const auto take = [&] {
            SlotEffects e = load.takeEffects();
            for (SlotAction& a : e.actions)
                asked.push_back(a);
            return e;
        };
        // With no such action yet the ticket is 0, which sends answers that match no ask.
        const auto lastTicket = [&](K kind) -> std::uint64_t {
            for (auto it = asked.rbegin(); it != asked.rend(); ++it)
                if (it->kind == kind)
                    return it->ticket;
            return 0;
        };
        int lines = 0;
        for (int step = 0; step < 400; ++step) {
            // Up to five lines are fed in, a new one whenever the previous one has ended.
            if (!load.hasLine() && lines < 5) {
                load.take("http://site.example/" + std::to_string(++lines));
            }
            // A waiting line starts as soon as its page is free.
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
                // There are 13 choices; the last two only let time pass.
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
            // After an event has moved the clock, the wake may already lie behind now; the tick
            // then runs at now.
            now = std::max(now, *wake);
            const std::string before = load.stateName();
            load.tick(now);
            const SlotEffects e = take();
            // A tick at the wake counts as work if it asks something, ends the line, pauses,
            // changes state or moves the wake.
            const bool acted = !e.actions.empty() || e.outcome || e.waitsUntil || load.stateName() != before
                || load.nextWake() != wake;
            ASSERT_TRUE(acted) << "seed " << seed << ": nothing to do at the wake " << now << ", " << before;
            if (e.outcome) {
                // However a line ends, its error never names it stuck.
                ASSERT_EQ(e.outcome->error.value_or("").find("stuck"), std::string::npos)
                    << "seed " << seed << ": " << *e.outcome->error;
            }
        }
    }
}
