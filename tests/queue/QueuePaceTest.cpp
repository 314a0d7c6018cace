// How many lines a process holds and when it commits, in milliseconds.
#include "queue/ClaimPace.h"
#include "queue/CommitPace.h"

#include <gtest/gtest.h>

using namespace lt;

TEST(ClaimPace, HoldsWhatItEndsInASecondNeverFewerThanItsJobsNorMoreThanTheBound)
{
    const ClaimPace::Rules rules{8, 1000, 3000, 5000};
    ClaimPace slow(rules), fast(rules), faster(rules);
    EXPECT_EQ(slow.wanted(0), 8); // no pace yet
    for (Ms t = 0; t <= 10000; t += 500) // pages of seconds
        slow.ended(t);
    EXPECT_EQ(slow.wanted(10000), 8);
    for (int i = 0; i < 6000; ++i) // 2,000 lines a second
        fast.ended(i / 2);
    EXPECT_NEAR(fast.wanted(3000), 2000, 70);
    // A run that just began counts from its first line.
    for (int i = 0; i < 100; ++i)
        faster.ended(i / 100);
    EXPECT_NEAR(faster.wanted(1), 1000, 10);
    for (int i = 0; i < 300000; ++i)
        faster.ended(i / 100);
    EXPECT_EQ(faster.wanted(3000), 5000);
    // Once nothing ends for the window, back to its jobs.
    EXPECT_EQ(fast.wanted(3000 + 3100), 8);
}

TEST(ClaimPace, ClaimsWhatIsMissingOnceHalfOfWhatItWantsAheadIsGoneOrAPageStarves)
{
    ClaimPace pace({8, 1000, 3000, 5000});
    EXPECT_EQ(pace.toClaim(0, 0, 0, true), 8);
    EXPECT_EQ(pace.toClaim(0, 8, 0, false), 0);
    EXPECT_EQ(pace.toClaim(0, 7, 0, false), 1); // pages of seconds: one by one
    for (int i = 0; i < 6000; ++i)
        pace.ended(i / 2);
    const int want = pace.wanted(3000);
    EXPECT_EQ(pace.toClaim(3000, want - 100, want - 108, false), 0);
    EXPECT_EQ(pace.toClaim(3000, want / 2, want / 2 - 9, false), want - want / 2);
    EXPECT_EQ(pace.toClaim(3000, want - 100, 0, true), 100);
}

TEST(CommitPace, ALineWaitsAGroupsTimeAtMostAndAFullGroupNone)
{
    CommitPace pace({100, 1000});
    EXPECT_FALSE(pace.dueAt());
    pace.waiting(50, 1);
    pace.waiting(120, 999);
    EXPECT_EQ(pace.dueAt(), 150);
    EXPECT_FALSE(pace.due(149));
    EXPECT_TRUE(pace.due(150));
    pace.waiting(130, 1000);
    EXPECT_TRUE(pace.due(130));
    pace.committed();
    EXPECT_FALSE(pace.dueAt());
    pace.waiting(400, 1);
    EXPECT_EQ(pace.dueAt(), 500);
}
