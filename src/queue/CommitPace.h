#pragma once
#include "base/Ms.h"

#include <cstddef>
#include <optional>

namespace lt {

// When a process of a queue run commits the lines it finished: all
// together, once the first of them has waited groupMs or most of them
// wait. So a commit carries what a moment brings (at speed, hundreds of
// lines for one flush to disk), and a process killed loses at most that
// moment's lines, which others read again. Knows no clock: the time is
// passed in.
class CommitPace {
public:
    struct Rules {
        Ms groupMs = 100;
        std::size_t most = 1000;
    };

    explicit CommitPace(Rules rules) : rules_(rules) {}

    // pending lines wait at now (called as each comes).
    void waiting(Ms now, std::size_t pending);
    // The lines waiting were committed.
    void committed();
    // When the lines waiting are due; nothing when none waits.
    std::optional<Ms> dueAt() const;
    bool due(Ms now) const;

private:
    Rules rules_;
    std::optional<Ms> firstAt_;
    std::size_t pending_ = 0;
};

} // namespace lt
