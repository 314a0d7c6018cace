/*
 * Keeps the one open question a retried load's error page is asked about its Retry-After. Asking
 * stores the ticket and the time, a matching answer closes the question, and while it is open it
 * adds a deadline to the load's waits.
 */
#include "parallel/RetryAfterPhase.h"
#include "parallel/ParallelSettings.h"

#include <string>

namespace lt {

bool RetryAfterPhase::refuses(LoadFailure& failure, std::optional<std::int64_t> seconds)
{
    // A missing or bounded Retry-After is left to RetryPolicy::pauseMs. tooLong is true only when
    // seconds holds a value, so the dereference below always has one.
    if (!RetryPolicy::tooLong(seconds))
        return false;
    failure.words += " (Retry-After " + std::to_string(*seconds) + " seconds, longer than "
        + std::to_string(RetryPolicy::kMaxRetryAfterSeconds) + " seconds)";
    failure.transient = false;
    return true;
}

SlotAction RetryAfterPhase::ask(std::uint64_t ticket, Ms now)
{
    ask_.put(ticket, now);
    return SlotAction{SlotAction::Kind::AskRetryAfter, ticket, {}};
}

bool RetryAfterPhase::answer(std::uint64_t ticket)
{
    // An answer that carries another ticket is stale and leaves the question open.
    if (!ask_.answeredBy(ticket))
        return false;
    ask_.drop();
    return true;
}

void RetryAfterPhase::addWaits(LoadWaits& waits) const
{
    if (ask_.open())
        waits.set(LoadWait::RetryAfter, ask_.due(ParallelSettings::kRetryAfterWaitMs));
}

} // namespace lt
