/*
 * Stores and reads the run's named note streams in PostgreSQL. For each name and each other
 * process, the object keeps the highest note number read. add() inserts this process's notes in
 * one statement. read() fetches the other processes' notes past the kept numbers and records the
 * new highest in read_. seen() makes those the kept ones, so a read that is not followed by seen()
 * is read again by the next read.
 */
#include "queue/RunNotes.h"

#include "queue/PgConnection.h"

namespace lt {

void RunNotes::add(PgConnection& c, const std::vector<Note>& notes) const
{
    if (notes.empty())
        return;
    std::vector<std::string> names, bodies;
    for (const Note& n : notes) {
        names.push_back(n.name);
        bodies.push_back(n.body);
    }
    // unnest WITH ORDINALITY pairs names and bodies by position, and ORDER BY i inserts them in
    // the order the caller gave.
    c.exec("INSERT INTO lt_note(run, name, worker, body) "
           "SELECT $1, n, $2, b FROM unnest($3::text[], $4::bytea[]) WITH ORDINALITY t(n, b, i) ORDER BY i",
           PgParams().add(member_.run).add(member_.worker).addArray(names).addBytesArray(bodies));
}

std::vector<std::string> RunNotes::read(PgConnection& c, const std::string& name)
{
    // Each process's notes by their numbers, which follow its commits: a
    // probe of the key a process.
    std::map<std::int64_t, std::int64_t>& kept = kept_[name];
    std::vector<std::int64_t> workers, after;
    for (const auto& [worker, seq] : kept) {
        workers.push_back(worker);
        after.push_back(seq);
    }
    // The LEFT JOIN and coalesce give a process not yet read a number of 0, so its notes come from
    // the first one on. Processes that joined since the last read are found through lt_worker too.
    // The caller's own worker is left out, and rows come by seq across all processes.
    const PgResult r = c.exec(R"(
SELECT w.id, n.seq, n.body FROM lt_worker w
LEFT JOIN unnest($3::bigint[], $4::bigint[]) k(worker, seq) ON k.worker = w.id
CROSS JOIN LATERAL (SELECT seq, body FROM lt_note WHERE run = $1 AND name = $5 AND worker = w.id
                    AND seq > coalesce(k.seq, 0) ORDER BY seq) n
WHERE w.run = $1 AND w.id <> $2 ORDER BY n.seq)",
                              PgParams()
                                  .add(member_.run)
                                  .add(member_.worker)
                                  .addArray(workers)
                                  .addArray(after)
                                  .add(name));
    std::map<std::int64_t, std::int64_t>& read = read_[name];
    // Starting from kept, not from the last read, is what makes an unconfirmed read come back.
    read = kept;
    std::vector<std::string> out;
    for (int i = 0; i < r.rows(); ++i) {
        // Rows come in seq order, so the last row of a process leaves its highest number in the
        // map.
        read[r.integer(i, 0)] = r.integer(i, 1);
        out.push_back(r.bytes(i, 2));
    }
    return out;
}

void RunNotes::seen() { kept_ = read_; }

} // namespace lt
