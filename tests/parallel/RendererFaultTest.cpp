// Who is at fault when a page's renderer is lost.
#include "parallel/RendererFault.h"

#include <gtest/gtest.h>

using namespace lt;

namespace {

using V = FaultVerdict::Kind;

// The 7000 and 640 passed here are what the reasons below spell out: 7000 ms is said as "7
// seconds" and 640 as "640 MiB".
FaultVerdict verdict(RendererLoss loss, LineStage stage, int endedBefore = 0)
{
    return faultOf(loss, stage, endedBefore, 7000, 640);
}

} // namespace

TEST(RendererFault, ALineNotInTheRendererIsNeverAtFault)
{
    // Crashed is left out of this loop; for a hang, an end or too much memory, any count of
    // earlier ends gives the same verdict while the line is away or asking.
    for (RendererLoss loss : {RendererLoss::Hung, RendererLoss::Ended, RendererLoss::OverMemory})
        for (int before : {0, 1, 5}) {
            const FaultVerdict v = verdict(loss, LineStage::Away, before);
            EXPECT_EQ(v.kind, V::NoOne);
            EXPECT_TRUE(v.reason.empty());
            // Asked for its Retry-After, the line only loses the answer.
            EXPECT_EQ(verdict(loss, LineStage::Asking, before).kind, V::Pause);
        }
}

TEST(RendererFault, AHangACrashOrTooMuchMemoryIsTheLinesAtOnce)
{
    // A report comes at the first loss: endedBefore of 0 or 1 changes nothing here.
    for (int before : {0, 1}) {
        const FaultVerdict hung = verdict(RendererLoss::Hung, LineStage::InRenderer, before);
        EXPECT_EQ(hung.kind, V::Report);
        EXPECT_EQ(hung.reason, "The page did not answer within 7 seconds; its links cannot be read");
        const FaultVerdict memory = verdict(RendererLoss::OverMemory, LineStage::InRenderer, before);
        EXPECT_EQ(memory.kind, V::Report);
        EXPECT_EQ(memory.reason, "The page took more memory than a page may have (640 MiB; --max-page-memory raises it); its links cannot be read");
        const FaultVerdict crash = verdict(RendererLoss::Crashed, LineStage::InRenderer, before);
        EXPECT_EQ(crash.kind, V::Report);
        // A crash's reason is the shared kRendererCrashed text, not one built from the wait or the
        // memory.
        EXPECT_EQ(crash.reason, kRendererCrashed);
    }
}

TEST(RendererFault, AnEndIsTheLinesOnlyTheSecondTime)
{
    // The first may have come from outside: the line loads again.
    const FaultVerdict first = verdict(RendererLoss::Ended, LineStage::InRenderer, 0);
    EXPECT_EQ(first.kind, V::LoadAgain);
    EXPECT_TRUE(first.reason.empty());
    // One or more earlier ends make this end the line's own, reported with kRendererEnded.
    for (int before : {1, 2}) {
        const FaultVerdict again = verdict(RendererLoss::Ended, LineStage::InRenderer, before);
        EXPECT_EQ(again.kind, V::Report);
        EXPECT_EQ(again.reason, kRendererEnded);
    }
}

TEST(RendererFault, TheWaitIsSaidInWholeSeconds)
{
    // noAnswerWithin takes milliseconds and drops the thousands: 10000 becomes 10 seconds.
    EXPECT_EQ(noAnswerWithin(10000), "The page did not answer within 10 seconds; its links cannot be read");
    EXPECT_EQ(noAnswerWithin(2000), "The page did not answer within 2 seconds; its links cannot be read");
}

// --timeout 1 makes the link wait one second.
TEST(RendererFault, OneSecondIsSaidInTheSingular)
{
    // 1000 ms gives "1 second", with no plural s.
    EXPECT_EQ(noAnswerWithin(1000), "The page did not answer within 1 second; its links cannot be read");
}
