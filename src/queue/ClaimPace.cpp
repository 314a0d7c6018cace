/*
 * Turns the times at which lines ended into a number of lines to hold. ended counts each end in a
 * 100 ms bucket of a deque, wanted turns that rate into a count, and toClaim decides whether to
 * claim the gap now.
 */
#include "queue/ClaimPace.h"

#include <algorithm>
#include <cmath>

namespace lt {

ClaimPace::ClaimPace(Rules rules) : rules_(rules)
{
    // jobs is at least 1 and most at least jobs, so the clamps below always have low ≤ high.
    rules_.jobs = std::max(rules_.jobs, 1);
    rules_.most = std::max(rules_.most, rules_.jobs);
}

void ClaimPace::ended(Ms now)
{
    if (firstEnd_ < 0)
        firstEnd_ = now;
    // now 1234 falls in the bucket 1200.
    const Ms bucket = now - now % kBucketMs;
    if (ends_.empty() || ends_.back().first != bucket)
        ends_.emplace_back(bucket, 0);
    ++ends_.back().second;
    // Drops buckets that end at or before the window's start: window 3000, now 5050 drops bucket
    // 1900 (it ends at 2000) and keeps 2000.
    while (!ends_.empty() && ends_.front().first + kBucketMs <= now - rules_.windowMs)
        ends_.pop_front();
}

int ClaimPace::wanted(Ms now) const
{
    std::int64_t count = 0;
    for (const auto& [bucket, n] : ends_)
        if (bucket + kBucketMs > now - rules_.windowMs)
            count += n;
    if (count == 0)
        return rules_.jobs;
    // Over the window, or over the time since the first end when shorter
    // (a run that just began), but at least one bucket.
    const Ms span = std::clamp<Ms>(now - firstEnd_ + kBucketMs, kBucketMs, rules_.windowMs);
    const double perMs = static_cast<double>(count) / static_cast<double>(span);
    // 30 ends over 3000 ms is 0.01 per ms; with holdMs 1000 that makes 10 lines, then clamped to
    // [jobs, most].
    const double hold = std::ceil(perMs * static_cast<double>(rules_.holdMs));
    return static_cast<int>(std::clamp<double>(hold, rules_.jobs, rules_.most));
}

int ClaimPace::toClaim(Ms now, int held, int ready, bool starving) const
{
    const int want = wanted(now);
    if (held >= want)
        return 0;
    // This is what is wanted waiting beyond the lines already in pages. want 20, held 12, ready
    // 10: pages hold 2, 18 is wanted ahead, 20 > 18, so nothing is claimed.
    const int wantedAhead = want - (held - ready);
    return starving || 2 * ready <= wantedAhead ? want - held : 0;
}

} // namespace lt
