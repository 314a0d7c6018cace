/*
 * Counts the rounds of a page and decides whether another starts. It records when the round limit
 * or the deadline ended them, as opposed to the page no longer growing.
 */
#include "parallel/ScrollRounds.h"

namespace lt {

bool ScrollRounds::startRound(Ms now)
{
    // Either bound stops the rounds as a stop that is told, not as a failure. With mostRounds_ 3,
    // a fourth round is refused and stoppedAtBound_ is set.
    if (rounds_ >= mostRounds_ || now >= deadline_) {
        stoppedAtBound_ = true;
        return false;
    }
    ++rounds_;
    return true;
}

bool ScrollRounds::begins(Ms now)
{
    // A limit of zero or less means no rounds, and no bound is marked.
    if (mostRounds_ <= 0)
        return false;
    return startRound(now);
}

bool ScrollRounds::waitsAfter(const RoundMoves& moves)
{
    // The extent before the round is kept, for the next reading's height to be compared against.
    extentBefore_ = moves.extent;
    return moves.moved || moves.pressed || moves.gone;
}

bool ScrollRounds::another(std::size_t added, double extent, Ms now)
{
    // Less than a pixel is rounding, not growth.
    const bool grew = added > 0 || extent >= extentBefore_ + 1;
    if (!grew)
        return false;
    return startRound(now);
}

} // namespace lt
