#pragma once
#include "base/Ms.h"

#include <deque>
#include <utility>

namespace lt {

// How many lines a process of a queue run holds (claimed and not ended):
// about what it ends in holdMs at its pace over the last windowMs, never
// fewer than its pages at once (--jobs), never more than most. A claim
// asks for what is missing, once what waits ahead of its pages has fallen
// to half of what it wants there, or a page has no line: claims come in
// batches at speed, one by one on pages that take seconds, and a slow
// process holds few lines that others could read. Knows no clock: the time
// is passed in.
class ClaimPace {
public:
    struct Rules {
        int jobs = 8;
        Ms holdMs = 1000;
        Ms windowMs = 3000;
        int most = 5000;
    };

    explicit ClaimPace(Rules rules);

    // A line ended at now.
    void ended(Ms now);
    // Lines to hold at now.
    int wanted(Ms now) const;
    // Lines to claim at now, holding held lines of which ready wait for a
    // page; starving: a page asked for a line and found none. 0: none.
    int toClaim(Ms now, int held, int ready, bool starving) const;

private:
    static constexpr Ms kBucketMs = 100;

    Rules rules_;
    // Lines ended, by 100 ms bucket, over the window.
    std::deque<std::pair<Ms, int>> ends_;
    Ms firstEnd_ = -1;
};

} // namespace lt
