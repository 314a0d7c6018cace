#pragma once
#include "crawl/Frontier.h"
#include "queue/QueueRun.h"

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
    int tries = 0; // claims of the line, this one included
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

// The lines this process reads, claimed from the run a few at a time.
//
// A claim takes the lowest waiting lines (and lines whose lease ran out)
// with FOR NO KEY UPDATE SKIP LOCKED, so processes never wait on each other, and
// leases them for settings.leaseMs on the server's clock. The process
// renews its leases while it works (renew(), every leaseMs / 3 or so); a
// process that stops cleanly gives its lines back. One that is killed or
// cut off loses nothing: its leases run out and others take its lines;
// after maxTries claims whose leases ran out a line is given up.
//
// A line's result is committed in one transaction with the end of its
// claim. The first result of a line is kept: a later one (a reader whose
// lease ran out while it was slow) finds the line done and adds nothing,
// so each line is written once. In a crawl the same transaction stores the
// line's delivery and applies those it can (SharedFrontier).
class LineClaims {
public:
    LineClaims(PgSession& session, const RunMember& member);

    // Up to max lines, lowest first; none when none is free now.
    std::vector<ClaimedLine> claim(int max) { return claim(max, false); }
    // Stores the result and ends the claim. false: the line was done (or
    // given up) already, and nothing was added.
    bool complete(const LineResult& result);
    // The same for several lines in one transaction, which costs the
    // server one flush to disk for all: the lines stored.
    std::size_t complete(const std::vector<LineResult>& results);
    // Renews the leases of the lines held, and the heartbeat. Returns the
    // lines lost meanwhile (their leases ran out and another process took
    // them): their results are still welcome, as a second reader's.
    std::vector<LineNumber> renew();
    // Gives back every line held, not counting these claims as tries, and
    // marks the process stopped.
    void giveBack();
    // Every line is done or given up, none is in flight, and in a crawl no
    // line is left to number: nothing will come to claim.
    bool runDone();

    const std::set<LineNumber>& held() const { return held_; }
    Ms leaseMs() const { return member_.settings.leaseMs; }

private:
    std::vector<ClaimedLine> claim(int max, bool applied);
    void giveUpExpired(PgConnection& c);

    PgSession& session_;
    RunMember member_;
    std::set<LineNumber> held_;
    // Where the next claim looks from: the lines before it were done or
    // in flight at the last claim, and an index scan from line 1 would
    // step over every line done since the last vacuum. Lines given back or
    // left by the dead below it are found by a scan from line 1 after a
    // claim that came back short, and every kFullScanEvery claims.
    static constexpr int kFullScanEvery = 32;
    LineNumber claimFrom_ = 1;
    std::int64_t claims_ = 0;
};

} // namespace lt
