/*
 * Reads a run's finished lines from Postgres in line order. The constructor resolves the run's id
 * and crawl flag by name. next() serves buffered lines, refilling them through fetch() and polling
 * every pollMs until runDone(). collectedReport() rebuilds the report record for lines that were
 * given up or are repeats.
 */
#include "queue/ResultCollector.h"

#include "queue/PgSession.h"
#include "search/LineRecord.h"

#include <chrono>
#include <thread>

namespace lt {

ResultCollector::ResultCollector(PgSession& session, const std::string& runName, LineNumber from, Ms pollMs)
    : session_(session)
    , pollMs_(pollMs)
    , next_(from)
{
    session_.run([&](PgConnection& c) {
        const PgResult r = c.exec("SELECT id, max_depth FROM lt_run WHERE name = $1", PgParams().add(runName));
        if (r.rows() == 0)
            throw Error("the queue has no run " + runName);
        run_ = r.integer(0, 0);
        // Any positive max_depth makes the run a crawl.
        crawl_ = r.integer(0, 1) > 0;
    });
}

std::optional<CollectedLine> ResultCollector::next(const std::function<bool()>& stopping)
{
    while (ready_.empty()) {
        if (fetch())
            break;
        // When no lines are ready, the run's end is checked first, then stopping(), which is
        // skipped when it is empty.
        if (runDone() || (stopping && stopping()))
            return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(pollMs_));
    }
    CollectedLine l = std::move(ready_.front());
    ready_.pop_front();
    // next_ moves past the line handed out, so position() resumes right after it.
    next_ = l.line.number + 1;
    return l;
}

bool ResultCollector::fetch()
{
    std::deque<CollectedLine> got;
    session_.run([&](PgConnection& c) {
        // The lambda starts from an empty got, so rows from any earlier call of it are not kept.
        got.clear();
        // In a crawl a line is ready once its delivery is applied.
        const PgResult run = c.exec("SELECT CASE WHEN max_depth > 0 THEN delivered ELSE line_count END FROM lt_run "
                                    "WHERE id = $1",
                                    PgParams().add(run_));
        // ready is the highest line that may be given: delivered in a crawl, line_count otherwise.
        const LineNumber ready = run.integer(0, 0);
        // Reads a window of at most kBatch lines, from next_ up to ready.
        const PgResult r = c.exec(R"(
SELECT line, given_up, address, key, depth, from_line, seed, same_as, outcome, final, output, report FROM lt_done
WHERE run = $1 AND line >= $2 AND line < $2 + $3 AND line <= $4 ORDER BY line)",
                                  PgParams().add(run_).add(next_).add(std::int64_t{kBatch}).add(ready));
        for (int i = 0; i < r.rows(); ++i) {
            // Stops at the first gap. For example, with next_ at 10 and rows 10, 11 and 13, only
            // 10 and 11 are taken, and 13 waits until 12 is done.
            if (r.integer(i, 0) != next_ + i)
                break;
            CollectedLine cl;
            CrawlLine& l = cl.line;
            l.number = r.integer(i, 0);
            l.address = r.bytes(i, 2);
            l.key = r.text(i, 3);
            l.depth = static_cast<int>(r.integer(i, 4));
            l.from = r.integer(i, 5);
            l.seed = r.integer(i, 6);
            l.sameAs = r.integer(i, 7);
            cl.givenUp = r.boolean(i, 1);
            // A given-up line has no result columns read; its outcome keeps the default Failed.
            if (!cl.givenUp) {
                cl.outcome = static_cast<LineOutcome>(r.integer(i, 8));
                if (!r.isNull(i, 9))
                    cl.finalAddress = r.bytes(i, 9);
                cl.output = r.bytes(i, 10);
                cl.report = r.bytes(i, 11);
            }
            got.push_back(std::move(cl));
        }
    });
    // This replaces ready_, which next() only refills once it is empty.
    ready_ = std::move(got);
    return !ready_.empty();
}

bool ResultCollector::runDone()
{
    bool done = false;
    session_.run([&](PgConnection& c) {
        // The run is done when its list has ended, a crawl's deliveries have caught up, next_ is
        // past line_count, and lt_line holds no row for the run.
        done = c.exec("SELECT list_ended AND (max_depth = 0 OR delivered = line_count) AND $2 > line_count "
                      "AND (SELECT line FROM lt_line WHERE run = $1 ORDER BY line LIMIT 1) IS NULL "
                      "FROM lt_run WHERE id = $1",
                      PgParams().add(run_).add(next_))
                   .boolean(0, 0);
    });
    return done;
}

std::string collectedReport(const CollectedLine& l, bool crawl, std::int64_t lineOffset, int maxTries,
                            const std::function<void(LineRecord&)>& shown)
{
    // A line with a stored result that is not a repeat keeps its worker's own record.
    if (!l.givenUp && !l.line.sameAs)
        return l.report;
    LineRecord r;
    r.line = l.line.number + lineOffset;
    r.address = l.line.address;
    if (crawl) {
        r.depth = l.line.depth;
        // A from of 0 or less is kept as it is; with offset 100, from 5 becomes 105.
        r.from = l.line.from > 0 ? l.line.from + lineOffset : l.line.from;
        // A found link whose key differs from its address shows the key as the address and the raw
        // address as the link.
        if (l.line.depth > 0 && !l.line.key.empty() && l.line.key != l.line.address) {
            r.address = l.line.key;
            r.link = l.line.address;
        }
    }
    // Being given up takes precedence over being a repeat.
    if (l.givenUp) {
        r.outcome = LineRecord::Outcome::Failed;
        r.reason = "given up: the processes that claimed it ended " + std::to_string(maxTries)
            + " times while they read it";
    } else {
        r.outcome = LineRecord::Outcome::Skipped;
        r.reason = "same page as line " + std::to_string(l.line.sameAs + lineOffset);
    }
    // shown may adjust the record before it is formatted.
    if (shown)
        shown(r);
    return reportLine(r);
}

} // namespace lt
