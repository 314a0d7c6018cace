#pragma once
#include "crawl/Frontier.h"
#include "queue/QueueRun.h"

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace lt {

class PgConnection;
class PgSession;

// What became of a line, as LineRecord::Outcome has it.
enum class LineOutcome { Read = 0, Failed = 1, Skipped = 2 };

// A line claimed by this process: what to load and, in a crawl, where it
// was found, as Frontier::line gives it (sameAs as known at the claim:
// the line need not be loaded; its delivery gives the last word).
struct ClaimedLine {
    CrawlLine line;
    int tries = 0; // reads of the line begun before this claim
    // Its lease ran out before a try of it was counted: its process may have
    // died reading it.
    bool lapsed = false;
};

// What a process made of a line: the bytes it writes for it, formatted as
// a process alone writes them.
struct LineResult {
    LineNumber line = 0;
    LineOutcome outcome = LineOutcome::Read;
    // Where its page ended after redirects, when it showed a page.
    std::optional<std::string> finalAddress;
    std::string output; // its links' records in the output format
    std::string report; // its report record
    // A crawl's followed links, in page order (LinkScope::followed).
    std::vector<CrawlAddress> links;
};

// The lines this process reads, claimed from the run many at a time.
//
// A claim takes the lines whose lease ran out (their process vanished),
// then the lowest waiting ones, with FOR NO KEY UPDATE SKIP LOCKED, so
// processes never wait on each other, and leases them for settings.leaseMs
// on the server's clock. A claim is no try: a line counts a try once a page
// of it began (commit's begun), so the lines a killed process claimed ahead
// come back at its lease's end as they were, and those it gives back on a
// clean stop come back at once. The process renews its leases while it
// works (renew(), every leaseMs / 3 or so). After maxTries reads begun by
// processes that vanished, a line is given up.
//
// Results are committed many lines to a transaction: each line's row
// leaves lt_line for lt_done with its result, once. The first result of a
// line is kept: a later one (a reader whose lease ran out while it was
// slow) finds the line done and adds nothing, so each line is written
// once. In a crawl the same transaction keeps each line's followed links
// and applies the deliveries it can (SharedFrontier).
class LineClaims {
public:
    LineClaims(PgSession& session, const RunMember& member);

    // Up to max lines, lowest first; none when none is free now.
    std::vector<ClaimedLine> claim(int max);
    // In one transaction: counts a try for each line begun, stores each
    // result and ends its claim, and runs also (more of this process's
    // writes). Returns the lines whose results were stored, as this
    // process's: the others were done (or given up) already.
    std::vector<LineNumber> commit(const std::vector<LineNumber>& begun, const std::vector<LineResult>& results,
                                   const std::function<void(PgConnection&)>& also = {});
    // Renews the leases of the lines held, and the heartbeat. Returns the
    // lines lost meanwhile (their leases ran out and another process took
    // them): their results are still welcome, as a second reader's.
    std::vector<LineNumber> renew();
    // Gives back every line held, their tries as before this process
    // claimed them, and marks the process stopped.
    void giveBack();
    // Every line is done or given up, none is in flight, and in a crawl no
    // line is left to number: nothing will come to claim.
    bool runDone();

    const std::set<LineNumber>& held() const { return held_; }
    Ms leaseMs() const { return member_.settings.leaseMs; }
    const RunMember& member() const { return member_; }

private:
    std::vector<ClaimedLine> claimOnce(int max);
    std::vector<LineNumber> store(PgConnection& c, const std::vector<LineResult>& results, bool again);
    void giveUpExpired(PgConnection& c);

    PgSession& session_;
    RunMember member_;
    std::set<LineNumber> held_;
};

} // namespace lt
