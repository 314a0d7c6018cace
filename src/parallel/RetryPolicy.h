#pragma once
#include "load/LoadFailure.h"
#include "parallel/ParallelSettings.h"

#include <cstdint>
#include <optional>

namespace lt {

// When to load a failed page again.
class RetryPolicy {
public:
    // The longest a Retry-After is waited for; a server that asks for more
    // is not tried again in this run.
    static constexpr std::int64_t kMaxRetryAfterSeconds = ParallelSettings::kLongestRetryPauseMs / 1000;
    static constexpr int kDefaultRetries = ParallelSettings::kDefaultRetries;

    explicit RetryPolicy(int retries = kDefaultRetries) : retries_(retries) {}
    int retries() const { return retries_; }

    // Whether the page loads again after its attempt-th failure (1: its
    // first load failed).
    bool triesAgain(const LoadFailure& failure, int attempt) const { return failure.transient && attempt <= retries_; }
    // The pause before the next load: 1, 2, 4 … seconds, at most 30; a
    // Retry-After that asks for longer (within the bound) is waited for.
    std::int64_t pauseMs(int attempt, std::optional<std::int64_t> retryAfter) const;
    // A Retry-After the run does not wait for.
    static bool tooLong(std::optional<std::int64_t> retryAfter)
    {
        return retryAfter && *retryAfter > kMaxRetryAfterSeconds;
    }

private:
    int retries_;
};

} // namespace lt
