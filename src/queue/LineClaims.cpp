/*
 * Moves a queue run's lines through Postgres for one process. claim leases waiting or lapsed lines
 * and records their numbers in held_, commit marks begun lines and stores results, renew extends
 * the held leases, and giveBack returns them all and stops the worker. Each step runs inside
 * session_.run, whose body may run more than once, so each body clears what it gathered before
 * filling it again. In lt_line a line has state 0 while it waits and state 1 while it is leased to
 * a worker. Storing a result moves the line into lt_done.
 */
#include "queue/LineClaims.h"

#include "queue/PgSession.h"
#include "queue/SharedFrontier.h"

namespace lt {

LineClaims::LineClaims(PgSession& session, const RunMember& member)
    : session_(session)
    , member_(member)
{
}

void LineClaims::giveUpExpired(PgConnection& c)
{
    // In one statement, lines whose lease ran out after maxTries tries are deleted from lt_line
    // and copied to lt_done with given_up true.
    const PgResult gone = c.exec(R"(
WITH g AS (DELETE FROM lt_line WHERE run = $1 AND state = 1 AND lease_until < now() AND tries >= $2 RETURNING *)
INSERT INTO lt_done(run, line, address, key, depth, from_line, seed, same_as, given_up)
SELECT run, line, address, key, depth, from_line, seed, same_as, true FROM g RETURNING line)",
                                 PgParams().add(member_.run).add(std::int64_t{member_.settings.maxTries}));
    // applyReady runs only when something was given up and the run crawls (maxDepth above 0).
    if (gone.rows() > 0 && member_.settings.crawl.maxDepth > 0)
        SharedFrontier::applyReady(c, member_);
}

std::vector<ClaimedLine> LineClaims::claim(int max)
{
    std::vector<ClaimedLine> out = claimOnce(max);
    // A process that died between its commit and its applying left a
    // delivery unapplied, and the lines it adds unnumbered: the idle apply.
    if (out.empty() && member_.settings.crawl.maxDepth > 0) {
        session_.run([&](PgConnection& c) { SharedFrontier::applyReady(c, member_); });
        out = claimOnce(max);
    }
    // held_ is what renew extends and giveBack returns.
    for (const ClaimedLine& cl : out)
        held_.insert(cl.line.number);
    return out;
}

std::vector<ClaimedLine> LineClaims::claimOnce(int max)
{
    // Lines whose lease ran out first (they hold up the run's output), the
    // ones begun fewest times first (while processes die, those charged most
    // wait), then the lowest waiting: each an index probe of the small table.
    std::vector<ClaimedLine> out;
    session_.run([&](PgConnection& c) {
        // A repeated run of the body must not keep rows from the pass that did not commit.
        out.clear();
        giveUpExpired(c);
        // e takes up to max lapsed lines and w fills the rest from waiting ones (max 10 with 3
        // lapsed leaves 7). SKIP LOCKED lets concurrent processes pass over each other's rows
        // rather than wait for them or take the same row. The update leases every taken line with
        // begun reset. The seed's address and final come from lt_done only for depth above 0;
        // otherwise the line's own address is used. The last column is true for lapsed lines that
        // had not been begun.
        const PgResult r = c.exec(R"(
WITH e AS (SELECT line, begun FROM lt_line WHERE run = $1 AND state = 1 AND lease_until < now() ORDER BY tries, lease_until
           LIMIT $3 FOR NO KEY UPDATE SKIP LOCKED),
w AS (SELECT line FROM lt_line WHERE run = $1 AND state = 0 ORDER BY line
      LIMIT $3::bigint - (SELECT count(*) FROM e) FOR NO KEY UPDATE SKIP LOCKED),
u AS (UPDATE lt_line l SET state = 1, worker = $2, lease_until = now() + $4 * interval '1 millisecond', begun = false
      WHERE l.run = $1 AND l.line = ANY(ARRAY(SELECT line FROM e UNION ALL SELECT line FROM w))
      RETURNING l.line, l.address, l.key, l.depth, l.from_line, l.seed, l.same_as, l.tries)
SELECT u.line, u.address, u.key, u.depth, u.from_line, u.seed, u.same_as, u.tries, coalesce(s.address, u.address),
       s.seed_final, k.kind, k.line, u.line IN (SELECT line FROM e WHERE NOT begun)
FROM u LEFT JOIN LATERAL (SELECT address, seed_final FROM lt_done WHERE run = $1 AND line = u.seed AND u.depth > 0) s
       ON true
LEFT JOIN LATERAL (SELECT kind, line FROM lt_key WHERE run = $1 AND key = u.key) k ON true ORDER BY u.line)",
                                  PgParams()
                                      .add(member_.run)
                                      .add(member_.worker)
                                      .add(std::int64_t{max})
                                      .add(member_.settings.leaseMs));
        for (int i = 0; i < r.rows(); ++i) {
            ClaimedLine cl;
            CrawlLine& l = cl.line;
            l.number = r.integer(i, 0);
            l.address = r.bytes(i, 1);
            l.key = r.text(i, 2);
            l.depth = static_cast<int>(r.integer(i, 3));
            l.from = r.integer(i, 4);
            l.seed = r.integer(i, 5);
            l.sameAs = r.integer(i, 6);
            cl.tries = static_cast<int>(r.integer(i, 7));
            l.seedAddress = r.bytes(i, 8);
            l.seedFinal = r.text(i, 9);
            // lapsed: this line's previous lease ran out before it was begun.
            cl.lapsed = r.boolean(i, 12);
            // A page read by an earlier line is that line's, as far as is
            // known now.
            if (!l.sameAs && !r.isNull(i, 10) && r.integer(i, 10) == 1 && r.integer(i, 11) < l.number)
                l.sameAs = r.integer(i, 11);
            out.push_back(std::move(cl));
        }
    });
    return out;
}

std::vector<LineNumber> LineClaims::store(PgConnection& c, const std::vector<LineResult>& results, bool again)
{
    // Final keys are computed only when crawling; otherwise they are "", which nullif stores as
    // NULL.
    const bool crawl = member_.settings.crawl.maxDepth > 0;
    std::vector<std::int64_t> lines, outcomes, foundLines, places;
    std::vector<std::string> finalKeys, outputs, reports, foundKeys, foundAddresses;
    std::vector<std::optional<std::string>> finals;
    for (const LineResult& r : results) {
        lines.push_back(r.line);
        outcomes.push_back(static_cast<std::int64_t>(r.outcome));
        finals.push_back(r.finalAddress);
        finalKeys.push_back(crawl && r.finalAddress ? crawlKeyOf(*r.finalAddress) : "");
        outputs.push_back(r.output);
        reports.push_back(r.report);
        // The first of each key, in page order.
        std::set<std::string> seen;
        for (const CrawlAddress& l : r.links) {
            if (!seen.insert(l.key).second)
                continue;
            foundLines.push_back(r.line);
            places.push_back(static_cast<std::int64_t>(seen.size()));
            foundKeys.push_back(l.key);
            foundAddresses.push_back(l.load);
        }
    }
    // The delete and insert are joined on line, so a result whose line is no longer in lt_line
    // stores nothing and is not returned. The worker's done and failed counts (outcome 1 counts as
    // failed) and the found links follow only the lines that were inserted.
    const PgResult stored = c.exec(R"(
WITH r AS (SELECT * FROM unnest($2::bigint[], $3::smallint[], $4::bytea[], $5::text[], $6::bytea[], $7::bytea[])
           AS t(line, outcome, final, final_key, output, report)),
d AS (DELETE FROM lt_line WHERE run = $1 AND line = ANY($2::bigint[]) RETURNING *),
i AS (INSERT INTO lt_done(run, line, address, key, depth, from_line, seed, same_as, given_up, outcome, final, final_key,
                          output, report, worker)
      SELECT $1, d.line, d.address, d.key, d.depth, d.from_line, d.seed, d.same_as, false, r.outcome, r.final,
             nullif(r.final_key, ''), r.output, r.report, $8 FROM d JOIN r ON r.line = d.line RETURNING line, outcome),
w AS (UPDATE lt_worker SET done = done + (SELECT count(*) FROM i),
             failed = failed + (SELECT count(*) FROM i WHERE outcome = 1), heartbeat = now() WHERE id = $8),
f AS (INSERT INTO lt_found(run, line, place, key, address)
      SELECT $1, t.l, t.p, t.k, t.a FROM unnest($9::bigint[], $10::integer[], $11::text[], $12::bytea[]) t(l, p, k, a)
      WHERE t.l IN (SELECT line FROM i) ON CONFLICT DO NOTHING)
SELECT line FROM i)",
                                   PgParams()
                                       .add(member_.run)
                                       .addArray(lines)
                                       .addArray(outcomes)
                                       .addBytesArray(finals)
                                       .addArray(finalKeys)
                                       .addBytesArray(outputs)
                                       .addBytesArray(reports)
                                       .add(member_.worker)
                                       .addArray(foundLines)
                                       .addArray(places)
                                       .addArray(foundKeys)
                                       .addBytesArray(foundAddresses));
    std::vector<LineNumber> out;
    for (int i = 0; i < stored.rows(); ++i)
        out.push_back(stored.integer(i, 0));
    // On a repeat, lines stored by an earlier pass that did commit are gone from lt_line, so the
    // insert returns nothing for them. Reading lt_done by worker covers both cases, because this
    // transaction also sees its own inserts.
    if (again) {
        // The transaction's first run may have committed unseen.
        const PgResult before = c.exec("SELECT line FROM lt_done WHERE run = $1 AND line = ANY($2::bigint[]) "
                                       "AND worker = $3",
                                       PgParams().add(member_.run).addArray(lines).add(member_.worker));
        out.clear();
        for (int i = 0; i < before.rows(); ++i)
            out.push_back(before.integer(i, 0));
    }
    return out;
}

// In one transaction, marks the begun lines, stores the results and runs also. applyReady runs
// with false inside it; when that does not succeed, applyReady runs again in a transaction of its
// own after the commit.
std::vector<LineNumber> LineClaims::commit(const std::vector<LineNumber>& begun, const std::vector<LineResult>& results,
                                           const std::function<void(PgConnection&)>& also)
{
    const bool crawl = member_.settings.crawl.maxDepth > 0;
    std::vector<LineNumber> stored;
    bool applied = false;
    // Counts passes of the body, so store knows when it is a repeat.
    int runs = 0;
    session_.run([&](PgConnection& c) {
        stored.clear();
        // NOT begun counts a line's try only once, even when it is reported as begun again.
        if (!begun.empty())
            c.exec("UPDATE lt_line SET begun = true, tries = tries + 1 "
                   "WHERE run = $1 AND line = ANY($2::bigint[]) AND worker = $3 AND state = 1 AND NOT begun",
                   PgParams().add(member_.run).addArray(begun).add(member_.worker));
        if (!results.empty())
            stored = store(c, results, ++runs > 1);
        if (also)
            also(c);
        // No apply is needed when not crawling or when nothing was stored.
        applied = !crawl || results.empty() || SharedFrontier::applyReady(c, member_, false);
    });
    if (!applied)
        session_.run([&](PgConnection& c) { SharedFrontier::applyReady(c, member_); });
    // Every result leaves held_, even one whose line was not stored.
    for (const LineResult& r : results)
        held_.erase(r.line);
    return stored;
}

std::vector<LineNumber> LineClaims::renew()
{
    std::vector<LineNumber> held(held_.begin(), held_.end()), lost;
    session_.run([&](PgConnection& c) {
        lost.clear();
        // The heartbeat is refreshed even when nothing is held.
        c.exec("UPDATE lt_worker SET heartbeat = now() WHERE id = $1", PgParams().add(member_.worker));
        if (held.empty())
            return;
        // Only rows still leased to this worker are extended. Held lines that matched none are
        // returned as lost, and held_ is left as it was.
        const PgResult r = c.exec("UPDATE lt_line SET lease_until = now() + $4 * interval '1 millisecond' "
                                  "WHERE run = $1 AND line = ANY($2::bigint[]) AND worker = $3 AND state = 1 "
                                  "RETURNING line",
                                  PgParams()
                                      .add(member_.run)
                                      .addArray(held)
                                      .add(member_.worker)
                                      .add(member_.settings.leaseMs));
        std::set<LineNumber> kept;
        for (int i = 0; i < r.rows(); ++i)
            kept.insert(r.integer(i, 0));
        for (LineNumber n : held)
            if (!kept.count(n))
                lost.push_back(n);
    });
    return lost;
}

void LineClaims::giveBack()
{
    std::vector<LineNumber> held(held_.begin(), held_.end());
    session_.run([&](PgConnection& c) {
        // A begun line has its try taken back: begun::integer is 1 when it was begun.
        c.exec("UPDATE lt_line SET state = 0, worker = NULL, lease_until = NULL, tries = tries - begun::integer, "
               "begun = false WHERE run = $1 AND line = ANY($2::bigint[]) AND worker = $3 AND state = 1",
               PgParams().add(member_.run).addArray(held).add(member_.worker));
        c.exec("UPDATE lt_worker SET stopped = true WHERE id = $1", PgParams().add(member_.worker));
    });
    // Cleared even for lines the update no longer matched.
    held_.clear();
}

bool LineClaims::runDone()
{
    bool done = false;
    session_.run([&](PgConnection& c) {
        // The first line left, by the index: NOT EXISTS would scan the
        // table while the planner believes the run has lines.
        done = c.exec("SELECT list_ended AND (max_depth = 0 OR delivered = line_count) "
                      "AND (SELECT line FROM lt_line WHERE run = $1 ORDER BY line LIMIT 1) IS NULL "
                      "FROM lt_run WHERE id = $1",
                      PgParams().add(member_.run))
                   .boolean(0, 0);
    });
    return done;
}

} // namespace lt
