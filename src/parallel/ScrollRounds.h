#pragma once
#include "parallel/LoadScheduler.h"

#include <cstddef>

namespace lt {

// What the moves of a round did on the page (scrolling, pressing).
struct RoundMoves {
    // Something scrolled: the document or a box of its own.
    bool moved = false;
    // An element of --click was pressed.
    bool pressed = false;
    // The height the page scrolls through before the round: its document's
    // and its scrolling boxes' together.
    double extent = 0;
    // The document went away during the round (a press that navigates).
    bool gone = false;
};

// Whether a page that was read goes on with another round of scrolling or
// pressing: while a round adds links or lets the page grow, up to the most
// rounds, and never past the page's deadline. A round that neither scrolled
// nor pressed anything waits for nothing, so a page that does not grow costs
// at most one settle. An endless page stops at a bound, which is no failure
// but is told.
class ScrollRounds {
public:
    ScrollRounds(int mostRounds, Ms deadline) : mostRounds_(mostRounds), deadline_(deadline) {}

    // After the first reading: whether the first round starts.
    bool begins(Ms now);
    // The moves of the round are done: whether the page is waited for and
    // read again; if not, the page is done.
    bool waitsAfter(const RoundMoves& moves);
    // The reading after the round: added links never seen before, extent
    // the page's height then. Whether another round starts.
    bool another(std::size_t added, double extent, Ms now);
    // The deadline came while a round was under way: the page is read as it
    // stands.
    void cutShort() { stoppedAtBound_ = true; }

    int rounds() const { return rounds_; }
    bool stoppedAtBound() const { return stoppedAtBound_; }

private:
    bool startRound(Ms now);

    int mostRounds_;
    Ms deadline_;
    int rounds_ = 0;
    double extentBefore_ = 0;
    bool stoppedAtBound_ = false;
};

} // namespace lt
