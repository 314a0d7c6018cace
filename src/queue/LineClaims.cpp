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
    const PgResult gone = c.exec("UPDATE lt_line SET state = 3, worker = NULL, lease_until = NULL "
                                 "WHERE run = $1 AND state = 1 AND lease_until < now() AND tries >= $2 RETURNING line",
                                 PgParams().add(member_.run).add(std::int64_t{member_.settings.maxTries}));
    if (gone.rows() > 0 && member_.settings.crawl.maxDepth > 0)
        SharedFrontier::applyReady(c, member_);
}

std::vector<ClaimedLine> LineClaims::claim(int max, bool applied)
{
    // Each lookup is written to be one probe of an index whatever the
    // planner believes of a run that grows faster than its statistics.
    std::vector<ClaimedLine> out;
    const LineNumber from = claims_++ % kFullScanEvery == 0 ? 1 : claimFrom_;
    session_.run([&](PgConnection& c) {
        out.clear();
        giveUpExpired(c);
        const PgResult r = c.exec(R"(
WITH c AS (SELECT line FROM lt_line WHERE run = $1 AND line >= $6 AND state < 2 AND (state = 0 OR lease_until < now())
           AND tries < $4 ORDER BY line LIMIT $3 FOR NO KEY UPDATE SKIP LOCKED),
u AS (UPDATE lt_line l SET state = 1, worker = $2, lease_until = now() + $5 * interval '1 millisecond',
             tries = l.tries + 1
      WHERE l.run = $1 AND l.line = ANY(ARRAY(SELECT line FROM c))
      RETURNING l.line, l.address, l.key, l.depth, l.from_line, l.seed, l.same_as, l.tries)
SELECT u.line, u.address, u.key, u.depth, u.from_line, u.seed, u.same_as, u.tries, s.address, s.seed_final,
       k.kind, k.line
FROM u LEFT JOIN LATERAL (SELECT address, seed_final FROM lt_line WHERE run = $1 AND line = u.seed LIMIT 1) s ON true
LEFT JOIN LATERAL (SELECT kind, line FROM lt_key WHERE run = $1 AND key = u.key LIMIT 1) k ON true ORDER BY u.line)",
                                  PgParams()
                                      .add(member_.run)
                                      .add(member_.worker)
                                      .add(std::int64_t{max})
                                      .add(std::int64_t{member_.settings.maxTries})
                                      .add(member_.settings.leaseMs)
                                      .add(from));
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
            // A page read by an earlier line is that line's, as far as is
            // known now.
            if (!l.sameAs && !r.isNull(i, 10) && r.integer(i, 10) == 1 && r.integer(i, 11) < l.number)
                l.sameAs = r.integer(i, 11);
            out.push_back(std::move(cl));
        }
    });
    // A process that died between its commit and its applying left a
    // delivery unapplied, and the lines it adds unnumbered: the idle apply.
    if (out.empty() && member_.settings.crawl.maxDepth > 0 && !applied) {
        session_.run([&](PgConnection& c) { SharedFrontier::applyReady(c, member_); });
        return claim(max, true);
    }
    for (const ClaimedLine& cl : out)
        held_.insert(cl.line.number);
    claimFrom_ = static_cast<int>(out.size()) < max ? 1 : out.front().line.number;
    return out;
}

bool LineClaims::complete(const LineResult& result) { return complete(std::vector<LineResult>{result}) == 1; }

std::size_t LineClaims::complete(const std::vector<LineResult>& results)
{
    if (results.empty())
        return 0;
    const bool crawl = member_.settings.crawl.maxDepth > 0;
    std::vector<std::string> finalKeys;
    for (const LineResult& r : results)
        finalKeys.push_back(crawl && r.finalAddress ? crawlKeyOf(*r.finalAddress) : "");
    std::size_t stored = 0;
    bool applied = false;
    session_.run([&](PgConnection& c) {
        stored = 0;
        applied = false;
        for (std::size_t i = 0; i < results.size(); ++i) {
            const LineResult& result = results[i];
            const PgResult ended = c.exec("UPDATE lt_line SET state = 2, worker = $3, lease_until = NULL "
                                          "WHERE run = $1 AND line = $2 AND state < 2 RETURNING line",
                                          PgParams().add(member_.run).add(result.line).add(member_.worker));
            if (ended.rows() == 0) {
                // This transaction's first run may have committed unseen.
                stored += c.exec("SELECT 1 FROM lt_result WHERE run = $1 AND line = $2 AND worker = $3",
                                 PgParams().add(member_.run).add(result.line).add(member_.worker))
                              .rows();
                continue;
            }
            ++stored;
            PgParams p;
            p.add(member_.run).add(result.line).add(static_cast<std::int64_t>(result.outcome));
            if (result.finalAddress)
                p.addBytes(*result.finalAddress);
            else
                p.addNull();
            if (finalKeys[i].empty())
                p.addNull();
            else
                p.add(finalKeys[i]);
            p.addBytes(result.output).addBytes(result.report).add(member_.worker);
            c.exec("INSERT INTO lt_result(run, line, outcome, final, final_key, output, report, worker) "
                   "VALUES($1, $2, $3, $4, $5, $6, $7, $8) ON CONFLICT DO NOTHING",
                   p);
            if (crawl)
                SharedFrontier::storeFound(c, member_.run, result.line, result.links);
        }
        applied = crawl && SharedFrontier::applyReady(c, member_, false);
    });
    if (crawl && !applied)
        session_.run([&](PgConnection& c) { SharedFrontier::applyReady(c, member_); });
    for (const LineResult& r : results)
        held_.erase(r.line);
    return stored;
}

std::vector<LineNumber> LineClaims::renew()
{
    std::vector<LineNumber> held(held_.begin(), held_.end()), lost;
    session_.run([&](PgConnection& c) {
        lost.clear();
        c.exec("UPDATE lt_worker SET heartbeat = now() WHERE id = $1", PgParams().add(member_.worker));
        if (held.empty())
            return;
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
        c.exec("UPDATE lt_line SET state = 0, worker = NULL, lease_until = NULL, tries = tries - 1 "
               "WHERE run = $1 AND line = ANY($2::bigint[]) AND worker = $3 AND state = 1",
               PgParams().add(member_.run).addArray(held).add(member_.worker));
        c.exec("UPDATE lt_worker SET stopped = true WHERE id = $1", PgParams().add(member_.worker));
    });
    held_.clear();
}

bool LineClaims::runDone()
{
    bool done = false;
    session_.run([&](PgConnection& c) {
        done = c.exec("SELECT list_ended AND (max_depth = 0 OR delivered = line_count) "
                      "AND NOT EXISTS (SELECT 1 FROM lt_line WHERE run = $1 AND state < 2) FROM lt_run WHERE id = $1",
                      PgParams().add(member_.run))
                   .boolean(0, 0);
    });
    return done;
}

} // namespace lt
