#pragma once
#include <cstdint>
#include <optional>

namespace lt {

using Ms = std::int64_t;

// When to try the queue's server again after the connection was lost. The
// first try is at once (a connection dropped by a router comes back at
// once); then the waits double from firstWaitMs up to maxWaitMs, so a
// server that restarts is found again within maxWaitMs of its return
// without a crowd of processes knocking all the time. Once giveUpAfterMs
// have passed since the loss with no try succeeding, one last try is made
// at that moment, and after it nothing: the run gives up. Knows no clock:
// the time is passed in.
class ReconnectPolicy {
public:
    struct Rules {
        Ms firstWaitMs = 250;
        Ms maxWaitMs = 5000;
        Ms giveUpAfterMs = 300000;
    };

    explicit ReconnectPolicy(Rules rules) : rules_(rules) {}

    // The connection was found lost, or a try failed, at now.
    void failed(Ms now);
    // Connected again: the next loss starts from the first wait.
    void connected();
    // When to try next; nothing: give up.
    std::optional<Ms> nextTry() const;
    // How long the server has been away, at now.
    Ms awayFor(Ms now) const { return lostAt_ ? now - *lostAt_ : 0; }
    const Rules& rules() const { return rules_; }

private:
    Rules rules_;
    std::optional<Ms> lostAt_;
    Ms lastFailure_ = 0;
    int failures_ = 0;
};

} // namespace lt
