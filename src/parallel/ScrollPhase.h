#pragma once
#include "parallel/FirstSeenLinks.h"
#include "parallel/LoadWaits.h"
#include "parallel/ParallelSettings.h"
#include "parallel/ScrollRounds.h"
#include "parallel/SlotAction.h"

#include <cstdint>
#include <optional>
#include <string>

namespace lt {

// The rounds of --scroll and --click on a page that was read, as the phase
// its load goes through before the page is done: each round's moves are
// asked of the page (within their budget), the page is then waited for as a
// load is (at most ParallelSettings::kLongestRoundWaitMs), and read again;
// its links are gathered as they first appeared (FirstSeenLinks), and
// ScrollRounds says whether another round comes. The load asks what to do
// and when; the phase keeps what the rounds found.
class ScrollPhase {
public:
    // After the first reading of the page: the phase, when the page goes on
    // in rounds; it takes the reading's location, links and texts.
    static std::optional<ScrollPhase> begin(const ParallelSettings& settings, Ms deadline, ReadResult& first,
                                            Ms now);

    // The round's moves are asked now, with ticket: the action that asks.
    SlotAction askMoves(std::uint64_t ticket, Ms now);
    bool answers(std::uint64_t ticket) const { return ticket != 0 && ticket == movesTicket_; }
    // The moves came back: whether the page is waited for and read again;
    // if not, the page is done.
    bool movesDone(const RoundMoves& moves);
    // The page after the round is waited for from now: its moves ended, or
    // a press led to another document.
    void awaitPage(Ms now);
    // The reading after a round: whether another round starts.
    bool another(const ReadResult& reading, Ms now, bool atDeadline);
    // The page's deadline came during a round: what it showed stands.
    void cutShort() { rounds_.cutShort(); }
    // What the rounds gathered, as the page's outcome.
    PageOutcome outcome();

    // Its waits: the moves' answer while they are asked, or the reading of
    // the page after them.
    void addWaits(LoadWaits& waits, bool movesAsked) const;

private:
    ScrollPhase(const ParallelSettings& settings, ScrollRounds rounds, std::string location)
        : settings_(&settings), rounds_(rounds), location_(std::move(location))
    {
    }

    const ParallelSettings* settings_;
    ScrollRounds rounds_;
    std::string location_;
    FirstSeenLinks seen_;
    std::uint64_t movesTicket_ = 0;
    Ms movesAskedAt_ = 0;
    Ms deadline_ = 0;
    Ms readBy_ = 0; // the page after a round is read by then, ready or not
};

} // namespace lt
