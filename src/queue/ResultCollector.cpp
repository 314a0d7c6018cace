#include "queue/ResultCollector.h"

#include "queue/PgSession.h"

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
        crawl_ = r.integer(0, 1) > 0;
    });
}

std::optional<CollectedLine> ResultCollector::next(const std::function<bool()>& stopping)
{
    while (ready_.empty()) {
        if (fetch())
            break;
        if (runDone() || (stopping && stopping()))
            return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(pollMs_));
    }
    CollectedLine l = std::move(ready_.front());
    ready_.pop_front();
    next_ = l.line.number + 1;
    return l;
}

bool ResultCollector::fetch()
{
    std::deque<CollectedLine> got;
    session_.run([&](PgConnection& c) {
        got.clear();
        // In a crawl a line is ready once its delivery is applied.
        const PgResult run = c.exec("SELECT CASE WHEN max_depth > 0 THEN delivered ELSE line_count END FROM lt_run "
                                    "WHERE id = $1",
                                    PgParams().add(run_));
        const LineNumber ready = run.integer(0, 0);
        const PgResult r = c.exec(R"(
SELECT l.line, l.state, l.address, l.key, l.depth, l.from_line, l.seed, l.same_as, r.outcome, r.final, r.output,
       r.report, (SELECT address FROM lt_line s WHERE s.run = $1 AND s.line = l.seed)
FROM lt_line l
LEFT JOIN LATERAL (SELECT * FROM lt_result r WHERE r.run = $1 AND r.line = l.line LIMIT 1) r ON true
WHERE l.run = $1 AND l.line >= $2 AND l.line < $2 + $3 AND l.line <= $4 ORDER BY l.line)",
                                  PgParams().add(run_).add(next_).add(std::int64_t{kBatch}).add(ready));
        for (int i = 0; i < r.rows(); ++i) {
            if (r.integer(i, 0) != next_ + i || r.integer(i, 1) < 2)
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
            l.seedAddress = r.bytes(i, 12);
            cl.givenUp = r.integer(i, 1) == 3;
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
    ready_ = std::move(got);
    return !ready_.empty();
}

bool ResultCollector::runDone()
{
    bool done = false;
    session_.run([&](PgConnection& c) {
        done = c.exec("SELECT list_ended AND (max_depth = 0 OR delivered = line_count) AND $2 > line_count "
                      "AND NOT EXISTS (SELECT 1 FROM lt_line WHERE run = $1 AND state < 2) FROM lt_run WHERE id = $1",
                      PgParams().add(run_).add(next_))
                   .boolean(0, 0);
    });
    return done;
}

} // namespace lt
