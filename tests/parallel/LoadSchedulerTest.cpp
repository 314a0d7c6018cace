// Whose turn it is among the waiting page loads, and the site a line
// counts against.
#include "parallel/LoadScheduler.h"
#include "search/LineAddress.h"
#include "parallel/PageLoadPool.h"

#include <gtest/gtest.h>

using namespace lt;

namespace {

bool anyPage(int) { return true; }

struct Turns : ::testing::Test {
    std::unique_ptr<LoadScheduler> s;
    void rules(int sitePages, int delayMs) { s = std::make_unique<LoadScheduler>(LoadScheduler::Rules{sitePages, delayMs}); }
    std::vector<int> startNow(Ms now) { return s->startNow(now, anyPage); }
};

using Slots = std::vector<int>;

} // namespace

TEST_F(Turns, LoadsStartInTheOrderTheyWereTakenNotBySlot)
{
    rules(8, 0);
    s->wait(3, "a.example", 1);
    s->wait(0, "b.example", 2);
    s->wait(2, "", 3);
    s->wait(1, "a.example", 4);
    EXPECT_EQ(startNow(0), (Slots{3, 0, 2, 1}));
    EXPECT_TRUE(startNow(0).empty());
    EXPECT_FALSE(s->isWaiting(3));
    EXPECT_EQ(s->loading("a.example"), 2);
    EXPECT_EQ(s->loading("b.example"), 1);
}

TEST_F(Turns, ASiteAtItsLimitHoldsOnlyItsOwnLoads)
{
    rules(2, 0);
    s->wait(0, "a.example", 1);
    s->wait(1, "a.example", 2);
    s->wait(2, "a.example", 3);
    s->wait(3, "b.example", 4);
    s->wait(4, "a.example", 5);
    s->wait(5, "", 6);
    // The third and fifth wait; the later site and the load of no site do not.
    EXPECT_EQ(startNow(0), (Slots{0, 1, 3, 5}));
    EXPECT_EQ(s->loading("a.example"), 2);
    EXPECT_TRUE(s->isWaiting(2));
    EXPECT_TRUE(s->isWaiting(4));
    // Nothing but an end lets them go: the clock alone does not.
    EXPECT_EQ(s->nextStart(0), std::nullopt);
    EXPECT_TRUE(startNow(100000).empty());

    s->ended(3); // another site's end frees no room for a.example
    EXPECT_TRUE(startNow(100000).empty());
    s->ended(1);
    EXPECT_EQ(s->loading("a.example"), 1);
    EXPECT_EQ(startNow(100000), (Slots{2})); // the earlier one first
    s->ended(0);
    s->ended(0); // twice counts once
    EXPECT_EQ(s->loading("a.example"), 1);
    EXPECT_EQ(startNow(100000), (Slots{4}));
}

TEST_F(Turns, TheDelaySpacesTheStartsOfOneSiteAndNextStartSaysWhen)
{
    rules(8, 500);
    s->wait(0, "a.example", 1);
    s->wait(1, "a.example", 2);
    s->wait(2, "b.example", 3);
    s->wait(3, "a.example", 4);
    EXPECT_EQ(startNow(1000), (Slots{0, 2}));
    EXPECT_EQ(s->nextStart(1000), 1500);
    EXPECT_TRUE(startNow(1499).empty());
    EXPECT_EQ(startNow(1500), (Slots{1})); // one start per delay, not all that waited
    EXPECT_EQ(s->nextStart(1500), 2000);
    // An end frees room but does not shorten the delay.
    s->ended(0);
    s->ended(1);
    EXPECT_TRUE(startNow(1999).empty());
    EXPECT_EQ(startNow(2000), (Slots{3}));
    EXPECT_EQ(s->nextStart(2000), std::nullopt);
    // A site whose last start is long past lets the next one go at once.
    s->wait(1, "a.example", 5);
    EXPECT_EQ(s->nextStart(9000), std::nullopt);
    EXPECT_EQ(startNow(9000), (Slots{1}));
}

TEST_F(Turns, ALoadTriedAgainKeepsItsPlaceAndWaitsOutItsPause)
{
    rules(1, 0);
    s->wait(0, "a.example", 1);
    s->wait(1, "a.example", 2);
    EXPECT_EQ(startNow(0), (Slots{0}));
    // Slot 0's load failed: it pauses until 1000, which frees its site.
    s->wait(0, "a.example", 1, 1000);
    EXPECT_EQ(s->loading("a.example"), 0);
    EXPECT_EQ(startNow(10), (Slots{1})); // a later line uses the pause
    EXPECT_EQ(s->nextStart(10), std::nullopt); // full: slot 1's end wakes it
    s->ended(1);
    EXPECT_EQ(s->nextStart(10), 1000);
    // A later line whose page is free only at 1000.
    s->wait(2, "a.example", 3);
    EXPECT_TRUE(s->startNow(999, [](int slot) { return slot != 2; }).empty());
    // Its pause is over: it goes before the line taken after it.
    EXPECT_EQ(startNow(1000), (Slots{0}));
    EXPECT_TRUE(s->isWaiting(2));
}

TEST_F(Turns, APauseAndTheDelayBothHold)
{
    rules(4, 300);
    s->wait(0, "a.example", 1);
    EXPECT_EQ(startNow(0), (Slots{0}));
    s->wait(0, "a.example", 1, 100); // its pause ends before the delay does
    EXPECT_EQ(s->nextStart(50), 300);
    s->wait(0, "a.example", 1, 700); // and after it
    EXPECT_EQ(s->nextStart(50), 700);
    EXPECT_TRUE(startNow(699).empty());
    EXPECT_EQ(startNow(700), (Slots{0}));
}

TEST_F(Turns, ALoadWhosePageIsNotFreeDoesNotStartAndHoldsNobody)
{
    rules(1, 0);
    s->wait(0, "a.example", 1);
    s->wait(1, "a.example", 2);
    s->wait(2, "b.example", 3);
    const auto notSlot0 = [](int slot) { return slot != 0; };
    // Slot 0 still shows its last page: its site's room goes to slot 1.
    EXPECT_EQ(s->startNow(0, notSlot0), (Slots{1, 2}));
    EXPECT_TRUE(s->isWaiting(0));
    EXPECT_EQ(s->loading("a.example"), 1);
    // Its page is free, but its site is full now.
    EXPECT_TRUE(startNow(1).empty());
    // The page's event, not the clock, starts it: nextStart names nothing
    // for a load whose own time has come.
    s->ended(1);
    EXPECT_EQ(s->nextStart(1), std::nullopt);
    EXPECT_TRUE(s->startNow(2, notSlot0).empty());
    EXPECT_EQ(s->loading("a.example"), 0);
    EXPECT_EQ(startNow(3), (Slots{0}));
}

TEST_F(Turns, LoadsOfNoSiteAreNeverHeldBySiteRules)
{
    rules(1, 60000);
    for (int slot = 0; slot < 4; ++slot)
        s->wait(slot, "", static_cast<std::uint64_t>(slot + 1));
    EXPECT_EQ(startNow(0), (Slots{0, 1, 2, 3}));
    EXPECT_EQ(s->loading(""), 0);
    EXPECT_EQ(s->nextStart(0), std::nullopt);
    // Their own pause still holds them.
    s->wait(2, "", 3, 500);
    EXPECT_EQ(s->nextStart(0), 500);
    EXPECT_EQ(startNow(500), (Slots{2}));
}

TEST_F(Turns, WaitingAgainOrForgettingTakesTheOldTurnOut)
{
    rules(2, 0);
    s->wait(0, "a.example", 1);
    EXPECT_EQ(startNow(0), (Slots{0}));
    // A new line in the slot: the old one no longer counts, and the slot
    // waits once, under its new order.
    s->wait(0, "a.example", 5, 0);
    s->wait(0, "b.example", 6, 0);
    EXPECT_EQ(s->loading("a.example"), 0);
    s->wait(1, "c.example", 7);
    s->forget(1);
    s->forget(1);
    EXPECT_FALSE(s->isWaiting(1));
    EXPECT_EQ(startNow(0), (Slots{0}));
    EXPECT_EQ(s->loading("b.example"), 1);
    EXPECT_EQ(s->loading("a.example"), 0);
}

TEST(SiteOfAddress, TheHostNameInLowerCase)
{
    EXPECT_EQ(siteOfAddress("http://example.com/a/b?c#d"), "example.com");
    EXPECT_EQ(siteOfAddress("https://Example.COM"), "example.com");
    EXPECT_EQ(siteOfAddress("HTTPS://WWW.Example.com/Path"), "www.example.com");
    EXPECT_EQ(siteOfAddress("http://example.com?q=1"), "example.com");
    EXPECT_EQ(siteOfAddress("http://example.com#top"), "example.com");
    EXPECT_EQ(siteOfAddress("http://example.com\\path"), "example.com");
}

TEST(SiteOfAddress, PortsAndUserInfoAreNoPartOfTheSite)
{
    // A site's rules hold its host whatever the scheme or port.
    EXPECT_EQ(siteOfAddress("http://example.com:8080/x"), "example.com");
    EXPECT_EQ(siteOfAddress("https://example.com:443"), "example.com");
    EXPECT_EQ(siteOfAddress("http://user@example.com/"), "example.com");
    EXPECT_EQ(siteOfAddress("http://user:secret@Example.com:81/"), "example.com");
    EXPECT_EQ(siteOfAddress("http://us@er:p@ss@example.com/"), "example.com"); // the last "@" ends it
}

TEST(SiteOfAddress, IPv6AddressesKeepTheirBrackets)
{
    EXPECT_EQ(siteOfAddress("http://[::1]/"), "[::1]");
    EXPECT_EQ(siteOfAddress("http://[::1]:8080/x"), "[::1]");
    EXPECT_EQ(siteOfAddress("http://user@[2001:DB8::1]:443"), "[2001:db8::1]");
    EXPECT_EQ(siteOfAddress("http://127.0.0.1:8000/"), "127.0.0.1");
}

TEST(SiteOfAddress, AnAddressWithoutASchemeIsReadAsTheAddressBarReadsIt)
{
    EXPECT_EQ(siteOfAddress("example.com"), "example.com");
    EXPECT_EQ(siteOfAddress("Example.com/path/x.html"), "example.com");
    EXPECT_EQ(siteOfAddress("localhost:8080/x"), "localhost");
    EXPECT_EQ(siteOfAddress("user@example.com:81?q"), "example.com");
}

TEST(SiteOfAddress, FilesAndOtherSchemesAreOfNoSite)
{
    EXPECT_EQ(siteOfAddress(""), "");
    EXPECT_EQ(siteOfAddress("/home/me/page.html"), "");
    EXPECT_EQ(siteOfAddress("file:///home/me/page.html"), "");
    EXPECT_EQ(siteOfAddress("FILE:///tmp/x"), "");
    EXPECT_EQ(siteOfAddress("ftp://example.com/"), "");
    EXPECT_EQ(siteOfAddress("ws://example.com/"), "");
}

// The engine loads these by their scheme (it knows about:, data:, file:,
// mailto: without "//"), so no site's rules may hold them.
TEST(SiteOfAddress, ASchemeTheEngineKnowsWithoutSlashesIsOfNoSite)
{
    EXPECT_EQ(siteOfAddress("about:blank"), "");
    EXPECT_EQ(siteOfAddress("data:text/html,<a href=x>x</a>"), "");
    EXPECT_EQ(siteOfAddress("file:/home/me/page.html"), "");
    EXPECT_EQ(siteOfAddress("mailto:someone@example.com"), "");
}

// Without a scheme, the first "://" may stand in the query: the address is
// still a web address of its host.
TEST(SiteOfAddress, AnAddressWithoutASchemeKeepsItsHostWhateverItsQuery)
{
    EXPECT_EQ(siteOfAddress("example.com/go?to=http://other.example/"), "example.com");
    EXPECT_EQ(siteOfAddress("Example.com:8080/login?next=https://example.com/home"), "example.com");
}
