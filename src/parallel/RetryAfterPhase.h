#pragma once
#include "base/Ms.h"
#include "load/LoadFailure.h"
#include "parallel/Ask.h"
#include "parallel/LoadWaits.h"
#include "parallel/RetryPolicy.h"
#include "parallel/SlotAction.h"

#include <cstdint>
#include <optional>

namespace lt {

// A 429 or 503 that is tried again may say on its page how long to wait:
// its page is asked for the Retry-After, and the answer waited for within
// kRetryAfterWaitMs; unanswered, the pause is RetryPolicy's own. A
// Retry-After longer than a run waits (RetryPolicy::tooLong) is not waited
// for: the failure is tried no more, and its words say why.
class RetryAfterPhase {
public:
    // Whether a failure that is tried again asks its page first.
    static bool asks(const LoadFailure& failure)
    {
        return failure.hasDocument() && (failure.code == 429 || failure.code == 503);
    }
    // Marks failure as tried no more when seconds is too long; whether so.
    static bool refuses(LoadFailure& failure, std::optional<std::int64_t> seconds);

    SlotAction ask(std::uint64_t ticket, Ms now);
    // Whether ticket answers the open question, which it closes.
    bool answer(std::uint64_t ticket);
    void drop() { ask_.drop(); }
    void addWaits(LoadWaits& waits) const;

private:
    Ask ask_;
};

} // namespace lt
