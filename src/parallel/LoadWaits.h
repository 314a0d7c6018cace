#pragma once
#include "base/Ms.h"

#include <array>
#include <cstddef>
#include <optional>

namespace lt {

// Every wait of one slot's load by name, in the order in which they take
// precedence when several fall due at once.
enum class LoadWait {
    PageBlank,   // the blank page that leaves a line behind shows
    RendererEnd, // an ended renderer says so
    Stuck,       // the bound of one try, which the rules below never reach
    Timeout,     // --timeout: the page is read as it stands
    RoundRead,   // the page after a round of scrolling is read as it stands
    ProbeAnswer, // a look at the page answers
    NextProbe,   // the next look is due
    ReadAnswer,  // the reading of the links answers
    RetryAfter,  // the error page's Retry-After is told
    RoundMoves,  // a round's moves are done
    PlainAnswer, // the plain readings answer
    Count,
};

// The deadlines of a load at one moment, as its state gives them: the one
// table from which the load both fires what is due (tick) and says when it
// is next due (nextWake), so that a wait cannot be scheduled at one time
// and fired at another.
class LoadWaits {
public:
    void set(LoadWait wait, Ms at) { at_[index(wait)] = at; }
    bool due(LoadWait wait, Ms now) const
    {
        const auto& at = at_[index(wait)];
        return at && now >= *at;
    }
    // The first wait from `from` on (in precedence) that is due.
    std::optional<LoadWait> firstDue(LoadWait from, Ms now) const
    {
        for (std::size_t i = index(from); i < at_.size(); ++i)
            if (at_[i] && now >= *at_[i])
                return static_cast<LoadWait>(i);
        return std::nullopt;
    }
    std::optional<Ms> earliest() const
    {
        std::optional<Ms> first;
        for (const auto& at : at_)
            if (at && (!first || *at < *first))
                first = at;
        return first;
    }

private:
    static std::size_t index(LoadWait wait) { return static_cast<std::size_t>(wait); }
    std::array<std::optional<Ms>, static_cast<std::size_t>(LoadWait::Count)> at_{};
};

} // namespace lt
