#pragma once
#include "base/Ms.h"

#include <string>
#include <utility>
#include <vector>

namespace lt {

// When the stages of a line's page came, on the pool's clock, from the
// moment its slot took the line to its outcome: where a page's time goes,
// for --stages. -1: the stage did not come (a page read over HTTP has no
// document commit, one given up no reading).
struct PageStages {
    Ms taken = -1;     // the slot took the line
    Ms pageFree = -1;  // the slot's page showed its blank document
    Ms started = -1;   // its last load started (its turn came)
    Ms committed = -1; // its document came
    Ms parsed = -1;    // a look found it parsed
    Ms readAsked = -1; // the reading of its links was asked
    Ms readDone = -1;  // they came (or its plain reading did)
    Ms delivered = -1; // its outcome was given

    // The time each stage took, by name ("blank", "turn", "document",
    // "parse", "ready", "read", "leave"), for those that came, and "total".
    std::vector<std::pair<std::string, Ms>> durations() const;
};

} // namespace lt
