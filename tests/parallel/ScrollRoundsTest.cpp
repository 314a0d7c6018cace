// When a page that was read goes on scrolling and pressing, and when it stops.
#include "parallel/FirstSeenLinks.h"
#include "parallel/ScrollRounds.h"

#include <gtest/gtest.h>

using namespace lt;

namespace {

// A round with its first flag set and the document at the given extent, the other two flags clear.
RoundMoves scrolled(double extent) { return RoundMoves{true, false, extent, false}; }

} // namespace

TEST(ScrollRounds, RoundsGoOnWhileThePageGrowsAndStopWhenARoundBringsNothing)
{
    // At most 20 rounds, none starting at or past 30000 ms.
    ScrollRounds r(20, 30000);
    ASSERT_TRUE(r.begins(100));
    EXPECT_TRUE(r.waitsAfter(scrolled(1000)));
    // 20 new links at extent 1800 call for a second round at 600 ms.
    EXPECT_TRUE(r.another(20, 1800, 600));
    EXPECT_TRUE(r.waitsAfter(scrolled(1800)));
    // No new links and the extent still 1800: the page stopped by itself, not at a bound, after
    // two rounds.
    EXPECT_FALSE(r.another(0, 1800, 1100));
    EXPECT_EQ(r.rounds(), 2);
    EXPECT_FALSE(r.stoppedAtBound());
}

TEST(ScrollRounds, AGrowingDocumentWithoutNewLinksCountsAsGrowth)
{
    ScrollRounds r(20, 30000);
    ASSERT_TRUE(r.begins(0));
    r.waitsAfter(scrolled(1000));
    // From 1000 to 1400 pixels with no new links still starts a round.
    EXPECT_TRUE(r.another(0, 1400, 500));
    r.waitsAfter(scrolled(1400));
    // Less than a pixel is no growth.
    EXPECT_FALSE(r.another(0, 1400.5, 900));
}

TEST(ScrollRounds, ARoundThatMovesNothingIsNotWaitedFor)
{
    ScrollRounds r(20, 30000);
    ASSERT_TRUE(r.begins(0));
    // With all three flags clear nothing is waited for, and that is not a stop at a bound.
    EXPECT_FALSE(r.waitsAfter(RoundMoves{false, false, 700, false}));
    EXPECT_FALSE(r.stoppedAtBound());
    ScrollRounds pressed(20, 30000);
    ASSERT_TRUE(pressed.begins(0));
    EXPECT_TRUE(pressed.waitsAfter(RoundMoves{false, true, 700, false}));
    ScrollRounds gone(20, 30000);
    ASSERT_TRUE(gone.begins(0));
    // Extent 0 with the last flag set is waited for all the same.
    EXPECT_TRUE(gone.waitsAfter(RoundMoves{false, false, 0, true}));
}

TEST(ScrollRounds, AnEndlessPageStopsAtTheMostRoundsAndSaysSo)
{
    ScrollRounds r(3, 1000000);
    ASSERT_TRUE(r.begins(0));
    Ms now = 0;
    int rounds = 1;
    // Each round grows the page by 1000 and brings 20 links, so only the limit of three rounds
    // ends the loop.
    for (;; ++rounds) {
        r.waitsAfter(scrolled(1000.0 * rounds));
        now += 500;
        if (!r.another(20, 1000.0 * (rounds + 1), now))
            break;
    }
    EXPECT_EQ(rounds, 3);
    EXPECT_EQ(r.rounds(), 3);
    EXPECT_TRUE(r.stoppedAtBound());
}

TEST(ScrollRounds, NoRoundStartsAtOrPastTheDeadline)
{
    ScrollRounds r(20, 5000);
    ASSERT_TRUE(r.begins(4000));
    r.waitsAfter(scrolled(1000));
    // Links and growth cannot start a round at 5000, the deadline, and that stop counts as one at
    // a bound.
    EXPECT_FALSE(r.another(20, 2000, 5000));
    EXPECT_TRUE(r.stoppedAtBound());

    ScrollRounds late(20, 5000);
    EXPECT_FALSE(late.begins(5000));
    ScrollRounds none(0, 5000);
    // A limit of 0 rounds never begins, and is not a stop at a bound.
    EXPECT_FALSE(none.begins(0));
    EXPECT_FALSE(none.stoppedAtBound());
}

TEST(ScrollRounds, ACutShortRoundIsAStopAtABound)
{
    ScrollRounds r(20, 5000);
    ASSERT_TRUE(r.begins(0));
    r.cutShort();
    EXPECT_TRUE(r.stoppedAtBound());
}

TEST(FirstSeenLinks, TheFirstReadingStandsAsItCameAndLaterLinksFollowInTheOrderTheyAppeared)
{
    FirstSeenLinks s;
    // The first reading is kept as given, "a" twice included.
    s.start({"a", "b", "a", "c"}, {});
    // Only d and e are new; add returns how many links it appended.
    EXPECT_EQ(s.add({"a", "b", "c", "d", "e"}, {}), 2u);
    // A row scrolled out (d) stays; e and f came together, in document order.
    EXPECT_EQ(s.add({"f", "e", "g"}, {}), 2u);
    EXPECT_EQ(s.add({"g"}, {}), 0u);
    EXPECT_EQ(s.links(), (std::vector<std::string>{"a", "b", "a", "c", "d", "e", "f", "g"}));
    // No texts came with any reading, so none are taken.
    EXPECT_TRUE(s.takeTexts().empty());
}

TEST(FirstSeenLinks, EachLinkKeepsTheTextItFirstShowed)
{
    FirstSeenLinks s;
    s.start({"a"}, {"A"});
    // The later text of a known link is dropped; a new link's text is appended alongside it.
    s.add({"a", "b"}, {"A again", "B"});
    s.add({"b", "c"}, {"B again", "C"});
    EXPECT_EQ(s.takeLinks(), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(s.takeTexts(), (std::vector<std::string>{"A", "B", "C"}));
}

TEST(FirstSeenLinks, AnEmptyFirstReadingTakesTextsWhenTheLaterOnesHaveThem)
{
    FirstSeenLinks s;
    s.start({}, {});
    // An empty first reading leaves the texts to the later ones; a later one without texts leaves
    // them empty.
    s.add({"a"}, {"A"});
    EXPECT_EQ(s.takeTexts(), (std::vector<std::string>{"A"}));
    FirstSeenLinks bare;
    bare.start({}, {});
    bare.add({"a"}, {});
    EXPECT_TRUE(bare.takeTexts().empty());
}
