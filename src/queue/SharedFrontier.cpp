#include "queue/SharedFrontier.h"

#include "queue/PgConnection.h"

#include <set>

namespace lt {

namespace {

// Sets a key to kind 1 at this line. A key already read keeps its first reader's line, and an
// empty key is skipped.
void markRead(PgConnection& c, std::int64_t run, const std::string& key, LineNumber line)
{
    if (key.empty())
        return;
    c.exec("INSERT INTO lt_key(run, key, kind, line) VALUES($1, $2, 1, $3) "
           "ON CONFLICT(run, key) DO UPDATE SET kind = 1, line = $3 WHERE lt_key.kind <> 1",
           PgParams().add(run).add(key).add(line));
}

} // namespace

std::string crawlKeyOf(std::string_view address)
{
    try {
        // crawlAddress throws Error for an address it cannot key, which becomes "".
        return crawlAddress(address).key;
    } catch (const Error&) {
        return "";
    }
}

void SharedFrontier::addListLines(PgConnection& c, std::int64_t run, LineNumber first,
                                  const std::vector<std::string>& lines, const std::vector<std::string>& keys)
{
    // A key the list now brings takes over from a link waiting for it: the link is dropped here,
    // and its kind 2 row is reclaimed below.
    c.exec("DELETE FROM lt_waiting WHERE run = $1 AND key = ANY($2::text[])", PgParams().add(run).addArray(keys));
    c.exec(R"(
WITH b AS (SELECT n, a, k, min(n) OVER (PARTITION BY k) AS first
           FROM unnest($3::bytea[], $4::text[]) WITH ORDINALITY t(a, k, i), LATERAL (SELECT $2::bigint + i - 1 AS n) m)
INSERT INTO lt_line(run, line, address, key, seed, same_as)
SELECT $1, b.n, b.a, nullif(b.k, ''), b.n,
  CASE WHEN b.k = '' THEN 0 ELSE coalesce(
    (SELECT kk.line FROM lt_key kk WHERE kk.run = $1 AND kk.key = b.k AND kk.kind <> 2), nullif(b.first, b.n), 0) END
FROM b ORDER BY b.n ON CONFLICT DO NOTHING)",
           PgParams().add(run).add(first).addBytesArray(lines).addArray(keys));
    // Only lines that are their own page enter lt_key as numbered. A kind 2 row is turned into
    // this line's, and rows of kind 0 or 1 are left as they are.
    c.exec(R"(
INSERT INTO lt_key(run, key, kind, line)
SELECT $1, key, 0, line FROM lt_line
WHERE run = $1 AND line >= $2 AND line < $3 AND same_as = 0 AND key IS NOT NULL
ON CONFLICT(run, key) DO UPDATE SET kind = 0, line = excluded.line WHERE lt_key.kind = 2)",
           PgParams().add(run).add(first).add(first + static_cast<LineNumber>(lines.size())));
}

void SharedFrontier::endList(PgConnection& c, const RunMember& member)
{
    // Locks the run's row for the rest of the transaction, so line_count cannot move while the
    // links are numbered.
    const PgResult run =
        c.exec("SELECT line_count FROM lt_run WHERE id = $1 FOR NO KEY UPDATE", PgParams().add(member.run));
    const LineNumber count = run.integer(0, 0);
    const std::int64_t maxPages = member.settings.crawl.maxPages;
    PgParams p;
    p.add(member.run).add(count);
    // The LIMIT is the budget left, and a NULL LIMIT means none in PostgreSQL. For example,
    // maxPages 100 and count 95 allow 5 links, and count 120 allows 0.
    if (maxPages > 0)
        p.add(std::max<std::int64_t>(0, maxPages - count));
    else
        p.addNull();
    // Links get line_count + rn, with rn running in (from_line, place) order. A kind 2 key row is
    // turned to the new line.
    const PgResult added = c.exec(R"(
WITH w AS (SELECT key, address, depth, from_line, seed, row_number() OVER (ORDER BY from_line, place) AS rn
           FROM lt_waiting WHERE run = $1 ORDER BY from_line, place LIMIT $3::bigint),
ins AS (INSERT INTO lt_line(run, line, address, key, depth, from_line, seed)
        SELECT $1, $2::bigint + rn, address, key, depth, from_line, seed FROM w RETURNING line, key),
k AS (INSERT INTO lt_key(run, key, kind, line) SELECT $1, key, 0, line FROM ins
      ON CONFLICT(run, key) DO UPDATE SET kind = 0, line = excluded.line WHERE lt_key.kind = 2)
SELECT count(*) FROM ins)",
                                  p);
    // Every waiting link goes, including those past the budget, which are never numbered.
    c.exec("DELETE FROM lt_waiting WHERE run = $1", PgParams().add(member.run));
    c.exec("UPDATE lt_run SET line_count = line_count + $2 WHERE id = $1",
           PgParams().add(member.run).add(added.integer(0, 0)));
}

bool SharedFrontier::applyReady(PgConnection& c, const RunMember& member, bool wait)
{
    const std::int64_t run = member.run;
    const FrontierSettings& s = member.settings.crawl;
    // Appliers take turns on an advisory lock, which writes nothing: one
    // that finds nothing to apply (those before it did) commits without a
    // flush to disk, and the run's row is locked only to apply.
    if (wait)
        c.exec("SELECT pg_advisory_xact_lock(7460721, $1::integer)", PgParams().add(run));
    else if (!c.exec("SELECT pg_try_advisory_xact_lock(7460721, $1::integer)", PgParams().add(run)).boolean(0, 0))
        return false;
    // Cheap check of whether the line after the mark is done, before taking the row lock.
    const PgResult next = c.exec(
        "SELECT 1 FROM lt_run r JOIN lt_done d ON d.run = r.id AND d.line = r.delivered + 1 WHERE r.id = $1",
        PgParams().add(run));
    if (next.rows() == 0)
        return true;
    const PgResult row =
        c.exec("SELECT delivered, line_count, list_ended FROM lt_run WHERE id = $1 FOR NO KEY UPDATE",
               PgParams().add(run));
    LineNumber delivered = row.integer(0, 0), count = row.integer(0, 1);
    const bool listEnded = row.boolean(0, 2);
    const LineNumber before = delivered, countBefore = count;
    // Delivers consecutive done lines until one is missing. Each pass moves delivered on by one.
    for (;;) {
        const LineNumber n = delivered + 1;
        const PgResult l = c.exec("SELECT key, depth, seed, final_key FROM lt_done WHERE run = $1 AND line = $2",
                                  PgParams().add(run).add(n));
        if (l.rows() == 0)
            break;
        const std::string key = l.text(0, 0), finalKey = l.text(0, 3);
        const int depth = static_cast<int>(l.integer(0, 1));
        const LineNumber seed = l.integer(0, 2);
        delivered = n;
        LineNumber sameAs = 0;
        const PgResult readers = c.exec("SELECT line FROM lt_key WHERE run = $1 AND key = ANY($2::text[]) AND kind = 1",
                                        PgParams().add(run).addArray(std::vector<std::string>{key, finalKey}));
        for (int i = 0; i < readers.rows(); ++i) {
            const LineNumber reader = readers.integer(i, 0);
            if (reader < n && (!sameAs || reader < sameAs))
                sameAs = reader;
        }
        // A page that is another line's is that line's under its own
        // address; where it went is not read.
        markRead(c, run, key, sameAs ? sameAs : n);
        // A repeat does not claim its final key; only a line that is its own page marks where it
        // went.
        if (!sameAs && finalKey != key)
            markRead(c, run, finalKey, n);
        if (sameAs) {
            c.exec("UPDATE lt_done SET same_as = $3 WHERE run = $1 AND line = $2",
                   PgParams().add(run).add(n).add(sameAs));
            continue;
        }
        // For a depth-0 line that ended elsewhere, the final key is stored as seed_final.
        if (depth == 0 && !finalKey.empty() && finalKey != key)
            c.exec("UPDATE lt_done SET seed_final = $3 WHERE run = $1 AND line = $2",
                   PgParams().add(run).add(n).add(finalKey));
        // A line at maxDepth has its links left unfollowed.
        if (depth >= s.maxDepth)
            continue;
        PgParams p;
        p.add(run).add(n).add(std::int64_t{depth + 1}).add(seed);
        // Before the list ends, links with keys not yet in lt_key wait in lt_waiting with a kind 2
        // key, so the list can still take their pages.
        if (!listEnded) {
            c.exec(R"(
WITH f AS (SELECT place, key, address FROM lt_found f WHERE f.run = $1 AND f.line = $2
           AND (SELECT 1 FROM lt_key k WHERE k.run = $1 AND k.key = f.key) IS NULL),
w AS (INSERT INTO lt_waiting(run, from_line, place, key, address, depth, seed)
      SELECT $1, $2, place, key, address, $3, $4 FROM f)
INSERT INTO lt_key(run, key, kind, line) SELECT $1, key, 2, 0 FROM f)",
                   p);
            continue;
        }
        // The page budget is full, so no links are followed.
        if (s.maxPages > 0 && count >= s.maxPages)
            continue;
        p.add(count);
        if (s.maxPages > 0)
            p.add(s.maxPages - count);
        else
            p.addNull();
        const PgResult added = c.exec(R"(
WITH f AS (SELECT key, address, row_number() OVER (ORDER BY place) AS rn FROM lt_found f
           WHERE f.run = $1 AND f.line = $2 AND (SELECT 1 FROM lt_key k WHERE k.run = $1 AND k.key = f.key) IS NULL
           ORDER BY place LIMIT $6::bigint),
ins AS (INSERT INTO lt_line(run, line, address, key, depth, from_line, seed)
        SELECT $1, $5::bigint + rn, address, key, $3, $2, $4 FROM f RETURNING line, key),
k AS (INSERT INTO lt_key(run, key, kind, line) SELECT $1, key, 0, line FROM ins)
SELECT count(*) FROM ins)",
                                      p);
        count += added.integer(0, 0);
    }
    // Nothing was delivered, so there is nothing to write.
    if (delivered == before)
        return true;
    // The found links of the delivered lines have been applied and are no longer read.
    c.exec("DELETE FROM lt_found WHERE run = $1 AND line > $2 AND line <= $3",
           PgParams().add(run).add(before).add(delivered));
    // Writes back the mark and the lines added in this call, under the row lock taken above.
    c.exec("UPDATE lt_run SET delivered = $2, line_count = line_count + $3 WHERE id = $1",
           PgParams().add(run).add(delivered).add(count - countBefore));
    return true;
}

} // namespace lt
