/*
 * Records when the connection was lost, the last failure and the failure count; nextTry() derives
 * the next attempt from them, never later than the give-up deadline.
 */
#include "queue/ReconnectPolicy.h"

#include <algorithm>

namespace lt {

void ReconnectPolicy::failed(Ms now)
{
    if (!lostAt_)
        lostAt_ = now;
    lastFailure_ = now;
    ++failures_;
}

void ReconnectPolicy::connected()
{
    lostAt_.reset();
    failures_ = 0;
}

std::optional<Ms> ReconnectPolicy::nextTry() const
{
    if (!lostAt_)
        return Ms{0};
    const Ms deadline = *lostAt_ + rules_.giveUpAfterMs;
    // A failure at or past the deadline means giving up.
    if (lastFailure_ >= deadline)
        return std::nullopt;
    Ms wait = 0;
    // With the defaults, failure 1 waits 0 ms, failure 2 waits 250, failure 3 waits 500, failure 4
    // waits 1000, and so on up to 5000.
    if (failures_ > 1) {
        wait = rules_.firstWaitMs;
        for (int i = 2; i < failures_ && wait < rules_.maxWaitMs; ++i)
            wait *= 2;
        wait = std::min(wait, rules_.maxWaitMs);
    }
    return std::min(lastFailure_ + wait, deadline);
}

} // namespace lt
