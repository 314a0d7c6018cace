// When a process tries its lost server again, and when it gives up.
#include "queue/ReconnectPolicy.h"

#include <gtest/gtest.h>

using namespace lt;

TEST(Reconnect, AtOnceThenDoublingWaitsBoundedAndAFinalTryAtTheDeadline)
{
    ReconnectPolicy p({100, 1000, 5000});
    EXPECT_EQ(p.nextTry(), 0); // connected: nothing to wait for
    p.failed(10000);           // the loss is seen
    EXPECT_EQ(p.nextTry(), 10000);
    Ms at = 10000;
    std::vector<Ms> waits;
    for (int i = 0; i < 6; ++i) {
        p.failed(at);
        waits.push_back(*p.nextTry() - at);
        at = *p.nextTry();
    }
    EXPECT_EQ(waits, (std::vector<Ms>{100, 200, 400, 800, 1000, 1000}));
    // The waits never carry a try past the deadline: the last is at it.
    while (p.nextTry() && *p.nextTry() < 15000)
        p.failed(*p.nextTry());
    EXPECT_EQ(p.nextTry(), 15000);
    EXPECT_EQ(p.awayFor(15000), 5000);
    p.failed(15000);
    EXPECT_EQ(p.nextTry(), std::nullopt);
}

TEST(Reconnect, ASuccessStartsTheNextLossAfresh)
{
    ReconnectPolicy p({100, 1000, 5000});
    for (Ms t : {0, 0, 100, 300})
        p.failed(t);
    p.connected();
    p.failed(60000);
    EXPECT_EQ(p.nextTry(), 60000);
    p.failed(60000);
    EXPECT_EQ(p.nextTry(), 60100);
    // The deadline counts from the new loss, not the old one.
    p.failed(64999);
    EXPECT_EQ(p.nextTry(), 65000);
}
