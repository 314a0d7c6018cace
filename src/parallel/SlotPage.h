#pragma once
#include "base/Ms.h"
#include "parallel/Ask.h"
#include "parallel/LoadWaits.h"
#include "parallel/SlotAction.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace lt {

// A slot's page on the engine between lines. After every line, read or
// not, it shows a blank document before the next line loads, so that what
// a page left running (even a script that starts when it is left) holds no
// later line: a blank that has not shown within kBlankWaitMs has its
// renderer ended, and an ended renderer that has not said so within
// kRendererEndWaitMs is replaced by a new page, which shows a blank first
// too. A new page that loses its renderer before it showed anything,
// kMostStartsLost times in a row, tells that the engine lost the slot for
// good; kMostBlanksLost blanks in a row that did not show, that the slot
// shows no page. What a lost renderer means for the line is its load's.
class SlotPage {
public:
    enum class State { Clean, Dirty, Blanking, Ending, Lost };
    using Tickets = std::function<std::uint64_t()>;
    static constexpr int kMostBlanksLost = 3;
    static constexpr int kMostStartsLost = 3;

    // Shows nothing of an earlier line: a load may start on it.
    bool clean() const { return state_ == State::Clean; }
    bool lost() const { return state_ == State::Lost; }
    // Its renderer is ending or gone: nothing more is asked of it.
    bool ending() const { return state_ == State::Ending || state_ == State::Lost; }
    bool endingAsked() const { return state_ == State::Ending; }

    // A load shows a line's document on it.
    void loads() { state_ = State::Dirty; }
    // The line's document is left: a page that shows one is asked for a blank.
    void leave(Ms now, const Tickets& next, std::vector<SlotAction>& out);
    // Whether this answer made the page clean.
    bool blankShown(std::uint64_t ticket);
    // Ends its renderer, unless it is ending or gone.
    void end(Ms now, std::vector<SlotAction>& out);
    // Its renderer ended without being asked: no blank for what is left.
    void endedUnasked() { state_ = State::Ending; }
    // The engine gives the slot a new page; replace: asked of the engine,
    // since the ended renderer never said so.
    void renew(Ms now, const Tickets& next, std::vector<SlotAction>& out, bool replace = false);
    // Its renderer ended: whether that was a new page's before it showed
    // anything, the last the engine may lose so (the page is then lost).
    // Counted once a page.
    bool startLost();
    // A blank did not show: whether so many in a row that the slot shows
    // no page.
    bool blankLost() { return ++blanksLost_ >= kMostBlanksLost; }

    void addWaits(LoadWaits& waits) const;
    // Where it stands, in words ("" when clean).
    const char* name() const;

private:
    State state_ = State::Clean;
    Ask blank_;
    Ms endAskedAt_ = 0;
    int blanksLost_ = 0; // blank pages in a row that did not show
    // A new page that has shown nothing yet; how many in a row lost their
    // renderer so. A renderer killed from outside costs one; an engine
    // whose processes have all ended loses every new page at once, which
    // would otherwise go on for ever.
    bool fresh_ = false;
    int startsLost_ = 0;
};

} // namespace lt
