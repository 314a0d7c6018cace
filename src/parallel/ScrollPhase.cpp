/*
 * Drives the scroll and click rounds of a page that was read. begin takes the first reading when
 * rounds apply and one may start. askMoves issues an Advance under a ticket, and movesDone or
 * awaitPage clear that ticket. another merges each new reading's links and asks ScrollRounds for
 * one more round, and outcome hands over what was gathered. Whether the moves are still asked
 * decides which recorded time addWaits reports.
 */
#include "parallel/ScrollPhase.h"

#include <algorithm>

namespace lt {

std::optional<ScrollPhase> ScrollPhase::begin(const ParallelSettings& settings, Ms deadline, ReadResult& first,
                                              Ms now)
{
    // Either rounds do not apply, or the first reading showed no document of its own, so the page
    // ends as read.
    if (!settings.extendsPages() || first.location.empty())
        return std::nullopt;
    ScrollRounds rounds(settings.scrollRounds, deadline);
    if (!rounds.begins(now))
        return std::nullopt;
    // first is moved from here, so the caller's reading loses its location, links and texts.
    ScrollPhase phase(settings, rounds, std::move(first.location));
    phase.deadline_ = deadline;
    phase.seen_.start(std::move(first.links), std::move(first.anchorTexts));
    return phase;
}

SlotAction ScrollPhase::askMoves(std::uint64_t ticket, Ms now)
{
    movesTicket_ = ticket;
    movesAskedAt_ = now;
    // The scrolling budget never runs past the page's deadline. With 2000 ms left and a round
    // budget of 5000, it gets 2000.
    const Ms budget = std::min<Ms>(deadline_ - now, settings_->roundBudgetMs());
    return SlotAction{SlotAction::Kind::Advance, ticket, {}, budget};
}

bool ScrollPhase::movesDone(const RoundMoves& moves)
{
    // Clearing the ticket makes answers() refuse any later answer to this round.
    movesTicket_ = 0;
    return rounds_.waitsAfter(moves);
}

void ScrollPhase::awaitPage(Ms now)
{
    movesTicket_ = 0;
    // The reading after the round is due within kLongestRoundWaitMs, whether the page settled or
    // not.
    readBy_ = now + ParallelSettings::kLongestRoundWaitMs;
}

bool ScrollPhase::another(const ReadResult& reading, Ms now, bool atDeadline)
{
    const std::size_t added = seen_.add(reading.links, reading.anchorTexts);
    // Links are added even at the deadline, so the last reading's links are kept; only a further
    // round is refused.
    return !atDeadline && rounds_.another(added, reading.extent, now);
}

PageOutcome ScrollPhase::outcome()
{
    PageOutcome outcome;
    outcome.location = location_;
    outcome.links = seen_.takeLinks();
    outcome.anchorTexts = seen_.takeTexts();
    outcome.scrollStoppedAtBound = rounds_.stoppedAtBound();
    return outcome;
}

void ScrollPhase::addWaits(LoadWaits& waits, bool movesAsked) const
{
    // While the moves are asked, their answer is waited for. Otherwise the reading after them is.
    if (movesAsked)
        waits.set(LoadWait::RoundMoves, movesAskedAt_ + settings_->roundMovesWaitMs());
    else
        waits.set(LoadWait::RoundRead, readBy_);
}

} // namespace lt
