#pragma once
#include "base/Ms.h"

#include <cstdint>

namespace lt {

// One question a slot put to its page, and when. Only the answer that
// carries its ticket counts: an answer to a question dropped or asked again
// since is stale. Ticket 0 is never put, so an open question has one.
struct Ask {
    std::uint64_t ticket = 0;
    Ms at = 0;

    void put(std::uint64_t t, Ms now)
    {
        ticket = t;
        at = now;
    }
    void drop() { ticket = 0; }
    bool open() const { return ticket != 0; }
    bool answeredBy(std::uint64_t t) const { return t != 0 && t == ticket; }
    // When an open question has waited waitMs.
    Ms due(Ms waitMs) const { return at + waitMs; }
};

} // namespace lt
