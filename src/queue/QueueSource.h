#pragma once
#include "crawl/CrawlScope.h"
#include "parallel/LineSource.h"
#include "queue/ClaimPace.h"
#include "queue/LineClaims.h"

#include <deque>
#include <functional>
#include <map>
#include <set>

namespace lt {

// The lines a process of a queue run reads, for its search: claimed from
// the run as its pace asks (ClaimPace) and numbered 1, 2, … in the order
// the search asks for them; each keeps its number in the run (runLine),
// which is the one its records show.
//
// A line the search takes begins: its try is counted in the run (a line
// skipped as a page read already is not loaded and counts none). After a
// claim that found fewer lines free than it asked for, the next goes out
// after a pause (lines in flight elsewhere may come back, or a crawl may
// number more); the source ends
// when the run is done. It never ends by itself otherwise (waiting()): the
// search is resumed when a claim is answered.
//
// A process may die before its tries are committed, and with many lines
// begun. So a line whose lease ran out with no try counted (lapsed) loads
// only once its try is counted (armed), a few such lines at a time; and a
// line begun before is armed too and read alone among such lines of this
// process. A page that kills its process is given up at the run's tries,
// and the lines that died beside it are not.
class QueueSource : public LineSource {
public:
    struct Requests {
        // Claim up to max lines, first waiting a pause when afterPause;
        // answered with claimed().
        std::function<void(int max, bool afterPause)> claim;
        // The page of the run's line began.
        std::function<void(LineNumber line)> begun;
        // Stores a line's result in the run; at once when soon (a line begun
        // before: a kill before its commit would charge it again).
        std::function<void(LineResult, bool soon)> complete;
        // Counts a try of each line at once; answered with armed().
        std::function<void(const std::vector<LineNumber>& lines)> arm;
    };

    // A crawl (depth > 0) follows its pages' links within scope, which
    // outlives the source. clock: now, for the pace.
    QueueSource(Requests requests, ClaimPace::Rules pace, std::function<Ms()> clock, const LinkScope* scope = nullptr,
                int depth = 0);

    Answer next(std::int64_t n, Line& line) override;
    std::optional<std::string> delivered(std::int64_t n, const std::string& final,
                                         const std::vector<std::string>& links) override;
    bool waiting() const override { return !done_; }

    // A claim's answer: the lines claimed (none when none was free) and
    // whether the run was done then.
    void claimed(std::vector<ClaimedLine> lines, bool runDone);
    // Line n has ended: its result goes to the run. output: its links'
    // records; report: its report record; both numbered as in the run.
    void ended(std::int64_t n, LineOutcome outcome, std::optional<std::string> final, std::string output,
               std::string report);
    // The tries of lines (the run's numbers) asked for by arm() are counted.
    void armed(const std::vector<LineNumber>& lines);
    // No more claims: the search stops.
    void stop() { stopped_ = true; }

    // Line n's number in the run, from its claim to its end; n itself
    // before and after.
    std::int64_t runLine(std::int64_t n) const;
    // Claimed lines the search has not asked for yet.
    std::size_t ready() const { return ready_.size(); }

private:
    void claimMore(bool starving);
    // A crawl's line whose page another line read is not loaded: no try.
    bool loads(const ClaimedLine& c) const;
    // The first line ready that may begin now, or none.
    std::deque<ClaimedLine>::iterator chosen();

    Requests requests_;
    ClaimPace pace_;
    std::function<Ms()> clock_;
    const LinkScope* scope_;
    int depth_;
    std::deque<ClaimedLine> ready_;
    // From its claim to its end: the line and, in a crawl, the links its
    // page leads to.
    struct Given {
        ClaimedLine claimed;
        std::vector<CrawlAddress> followed;
    };
    std::map<std::int64_t, Given> given_;
    // Lapsed lines armed or arming at once, at most: those a kill would
    // charge unread.
    std::size_t armBatch_;
    // Lines (the run's numbers) whose tries are being counted, and counted.
    std::set<LineNumber> arming_, armed_;
    // A line begun before: the search's number of the one in flight, and the
    // run's number of the next, armed or arming.
    std::optional<std::int64_t> retried_;
    std::optional<LineNumber> retriedNext_;
    std::size_t retriedReady_ = 0; // lines begun before in ready_
    bool claiming_ = false;
    int asked_ = 0;
    bool dry_ = false; // the last claim found fewer lines than it asked for
    bool done_ = false;
    bool stopped_ = false;
};

} // namespace lt
