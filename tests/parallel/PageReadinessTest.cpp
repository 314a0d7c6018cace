// When a page of a long list is read: the rule on probes of a loading page.
#include "parallel/PageReadiness.h"

#include <gtest/gtest.h>

using lt::PageProbe;
using lt::PageReadiness;

namespace {

constexpr int kSettle = 17;
constexpr int kBound = 1000;
const std::string kData = "http://forum.example/api/live";
const std::string kPoll = "http://third.example/poll";

PageProbe parsedFor(double quietMs)
{
    PageProbe p;
    p.parsed = true;
    p.quietMs = quietMs;
    return p;
}

PageProbe with(PageProbe p, const std::string& address, double ageMs, bool script = false)
{
    p.open.push_back({address, ageMs, script});
    return p;
}

PageProbe answered(PageProbe p, const std::string& address, double tookMs)
{
    p.answered.push_back({address, tookMs});
    return p;
}

PageProbe timer(PageProbe p, double dueInMs, double reachMs)
{
    p.timers.push_back({dueInMs, reachMs});
    return p;
}

} // namespace

TEST(PageReadiness, APageIsReadOnceParsedAnsweredAndSettled)
{
    PageReadiness rule(kSettle);
    PageProbe notParsed;
    notParsed.quietMs = 10000;
    EXPECT_FALSE(rule.ready(0, notParsed, 0));
    EXPECT_FALSE(rule.ready(0, parsedFor(kSettle - 1), 0));
    // A data request of its scripts, or a script it loads, holds it.
    EXPECT_FALSE(rule.ready(0, with(parsedFor(1000), kData, 900), 0));
    EXPECT_FALSE(rule.ready(0, with(parsedFor(1000), "http://cdn.example/app.js", 900, true), 0));
    EXPECT_TRUE(rule.ready(0, parsedFor(kSettle), 0));
    // Links that changed in the frame before hold it, but for a page that
    // draws no frames.
    PageProbe moving = parsedFor(500);
    moving.still = false;
    EXPECT_FALSE(rule.ready(0, moving, 0));
    moving.quietMs = kBound;
    EXPECT_TRUE(rule.ready(0, moving, 0));
}

TEST(PageReadiness, TimersAndTheLoadEventHoldThePageWithinTheBound)
{
    PageReadiness rule(kSettle, 3000, kBound);
    // A timer 300 ms after the load, and one a frame sets as the first of its chain.
    EXPECT_FALSE(rule.ready(0, timer(parsedFor(50), 250, 300), 0));
    EXPECT_FALSE(rule.ready(0, timer(parsedFor(50), -20, 16), 0));
    EXPECT_FALSE(rule.ready(0, timer(parsedFor(50), 990, kBound - 1), 0));
    // A chain that has run as long (a clock, an animation), and a timer far
    // off (a carousel's next turn), hold nothing.
    EXPECT_TRUE(rule.ready(0, timer(parsedFor(50), 10, kBound), 0));
    EXPECT_TRUE(rule.ready(0, timer(parsedFor(50), 5000, 5000), 0));
    PageProbe loading = parsedFor(50);
    EXPECT_FALSE(rule.ready(0, loading, 0, false));
    loading.loaded = false;
    EXPECT_FALSE(rule.ready(0, loading, 0));
    // Once links and data have stood still for the bound, neither holds: a
    // timer chain the watch cannot follow runs for ever.
    loading.quietMs = kBound;
    EXPECT_TRUE(rule.ready(0, timer(loading, 30, 30), 0));
}

TEST(PageReadiness, ARequestOpenPastTheHoldIsTakenForALongPoll)
{
    PageReadiness rule(kSettle, 3000);
    EXPECT_FALSE(rule.ready(0, with(parsedFor(2000), kPoll, 2999), 0));
    EXPECT_TRUE(rule.ready(0, with(parsedFor(2000), kPoll, 3000), 0));
    EXPECT_TRUE(rule.knowledge().staysOpen(kPoll));
    // Its later requests hold no page, while other data still does.
    EXPECT_TRUE(rule.ready(0, with(parsedFor(500), kPoll, 10), 0));
    EXPECT_FALSE(rule.ready(0, with(with(parsedFor(500), kPoll, 10), kData, 10), 0));
    // A script that does not come holds no page past the hold, but its
    // address is not one to leave out.
    EXPECT_TRUE(rule.ready(0, with(parsedFor(500), "http://cdn.example/slow.js", 3000, true), 0));
    EXPECT_EQ(rule.knowledge().size(), 1u);
}

TEST(PageReadiness, AnAddressThatHasAnsweredInTimeServesDataForGood)
{
    PageReadiness rule(kSettle, 3000);
    rule.ready(0, answered(parsedFor(0), kData, 600), 0);
    // A busy site keeps a data request queued past the hold: it holds its
    // own page no more, but later pages still wait for theirs.
    EXPECT_TRUE(rule.ready(0, with(parsedFor(1000), kData, 3500), 0));
    EXPECT_TRUE(rule.knowledge().servesData(kData));
    EXPECT_FALSE(rule.ready(0, with(parsedFor(1000), kData, 100), 0));
}

TEST(PageReadiness, ALongPollThatAnswersInTimeIsWaitedForAgain)
{
    PageReadiness rule(kSettle, 3000);
    rule.ready(0, with(parsedFor(0), kPoll, 4000), 0);
    rule.ready(0, answered(parsedFor(0), kPoll, 200), 0);
    EXPECT_TRUE(rule.knowledge().servesData(kPoll));
    EXPECT_FALSE(rule.ready(0, with(parsedFor(1000), kPoll, 100), 0));
    // An answer that took longer than the hold shows nothing.
    PageReadiness other(kSettle, 3000);
    other.ready(0, with(parsedFor(0), kPoll, 4000), 0);
    other.ready(0, answered(parsedFor(0), kPoll, 60000), 0);
    EXPECT_TRUE(other.knowledge().staysOpen(kPoll));
}

TEST(PageReadiness, AnAddressOpenOnSeveralPagesAtOnceIsJudgedBeforeTheHold)
{
    // Pages of one round on a fake clock: documents that took 400 ms, the
    // site's data 500 ms; the poll is open on every page from 600 ms on.
    PageReadiness rule(kSettle, 3000, kBound, {3, 1000, 2, 300});
    PageProbe p = answered(parsedFor(100), kData, 500);
    p.documentMs = 400;
    rule.ready(0, p, 1100);
    // Twice the slowest answer, 1,000 ms: two pages are not enough, three at
    // 999 ms not yet.
    EXPECT_FALSE(rule.ready(1, with(parsedFor(100), kPoll, 1200), 1800));
    EXPECT_FALSE(rule.ready(2, with(parsedFor(100), kPoll, 1200), 1800));
    EXPECT_FALSE(rule.ready(3, with(parsedFor(100), kPoll, 999), 1800));
    // A look older than the staleness counts no more.
    EXPECT_FALSE(rule.ready(3, with(parsedFor(100), kPoll, 1000), 2101));
    EXPECT_FALSE(rule.knowledge().staysOpen(kPoll));
    rule.ready(1, with(parsedFor(100), kPoll, 1500), 2101);
    EXPECT_TRUE(rule.ready(2, with(parsedFor(100), kPoll, 1500), 2101));
    EXPECT_TRUE(rule.knowledge().staysOpen(kPoll));
    // A slower answer of the site lengthens the wait; an address that served
    // data is never judged so.
    PageReadiness slow(kSettle, 3000, kBound, {3, 1000, 2, 300});
    slow.ready(0, answered(parsedFor(100), kData, 900), 0);
    for (int page = 1; page <= 3; ++page)
        EXPECT_FALSE(slow.ready(page, with(parsedFor(100), kPoll, 1700), 10)) << page;
    for (int page = 1; page <= 3; ++page)
        EXPECT_FALSE(slow.ready(page, with(parsedFor(100), kData, 2900), 10)) << page;
    EXPECT_EQ(slow.knowledge().size(), 1u);
}
