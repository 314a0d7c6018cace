/*
 * Tracks when finished lines must be committed: waiting keeps the first wait's time and the count,
 * dueAt derives the deadline, and committed resets both.
 */
#include "queue/CommitPace.h"

namespace lt {

void CommitPace::waiting(Ms now, std::size_t pending)
{
    if (pending == 0) {
        committed();
        return;
    }
    if (!firstAt_)
        firstAt_ = now;
    pending_ = pending;
}

void CommitPace::committed()
{
    firstAt_.reset();
    pending_ = 0;
}

bool CommitPace::due(Ms now) const
{
    const std::optional<Ms> at = dueAt();
    return at && *at <= now;
}

std::optional<Ms> CommitPace::dueAt() const
{
    if (!firstAt_)
        return std::nullopt;
    // At most lines, the deadline is the first wait itself, so it is due at once.
    return pending_ >= rules_.most ? *firstAt_ : *firstAt_ + rules_.groupMs;
}

} // namespace lt
