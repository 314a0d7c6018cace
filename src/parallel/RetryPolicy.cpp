/*
 * Computes the doubling pause before a retry, which a bounded Retry-After may lengthen.
 */
#include "parallel/RetryPolicy.h"

#include <algorithm>

namespace lt {

std::int64_t RetryPolicy::pauseMs(int attempt, std::optional<std::int64_t> retryAfter) const
{
    // Attempt 1 doubles nothing, and doublings stop at 5. Attempt 3 gives kFirstBackoffMs << 2,
    // capped at kLongestBackoffMs.
    const int doublings = std::clamp(attempt - 1, 0, 5);
    const std::int64_t own = std::min<std::int64_t>(std::int64_t{ParallelSettings::kFirstBackoffMs} << doublings,
                                                    ParallelSettings::kLongestBackoffMs);
    // A Retry-After only lengthens the pause and never shortens it.
    if (retryAfter && !tooLong(retryAfter))
        return std::max(own, *retryAfter * 1000);
    return own;
}

} // namespace lt
