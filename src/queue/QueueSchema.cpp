/*
 * Creates the queue's tables, or brings version 1's up to version 2, inside the caller's
 * transaction. ensure() first checks without a lock. Otherwise it takes a transaction-wide
 * advisory lock and checks again. Of processes arriving together, only one creates or upgrades;
 * the others wait for its commit to release the lock and then find the work done.
 */
#include "queue/QueueSchema.h"

#include "queue/PgConnection.h"

#include <string>

namespace lt {

namespace {

// Any number of the program's own: it only has to keep other programs'
// advisory locks apart.
const char* const kSchemaLock = "SELECT pg_advisory_xact_lock(7460721505)";

// Version 2's own: the lines done leave lt_line for lt_done, and notes.
const char* const kDoneAndNotes = R"(
CREATE TABLE lt_done(run bigint NOT NULL REFERENCES lt_run ON DELETE CASCADE, line bigint NOT NULL,
  address bytea NOT NULL, key text, depth integer NOT NULL, from_line bigint NOT NULL, seed bigint NOT NULL,
  same_as bigint NOT NULL, seed_final text, given_up boolean NOT NULL, outcome smallint, final bytea,
  final_key text, output bytea, report bytea, worker bigint, done_at timestamptz NOT NULL DEFAULT now(),
  PRIMARY KEY(run, line));
CREATE INDEX lt_done_at ON lt_done USING brin(done_at);
CREATE INDEX lt_done_given_up ON lt_done(run) WHERE given_up;
CREATE TABLE lt_note(run bigint NOT NULL REFERENCES lt_run ON DELETE CASCADE, name text NOT NULL,
  seq bigserial, worker bigint NOT NULL, body bytea NOT NULL, PRIMARY KEY(run, name, worker, seq));
)";

// The tables both versions share, in version 2's form: a new database gets these and
// kDoneAndNotes, which matches what kFromVersion1 makes of version 1's. lt_line_waiting and
// lt_line_leased are partial on state, so they hold only waiting or claimed rows.
const char* const kTables = R"(
CREATE TABLE lt_version(version integer NOT NULL);
CREATE TABLE lt_run(
  id bigserial PRIMARY KEY, name text NOT NULL UNIQUE, options text NOT NULL, description text NOT NULL,
  max_depth integer NOT NULL, max_pages bigint NOT NULL, max_tries integer NOT NULL, list_batch integer NOT NULL,
  list_loaded bigint NOT NULL DEFAULT 0, list_ended boolean NOT NULL DEFAULT false,
  list_cut boolean NOT NULL DEFAULT false,
  line_count bigint NOT NULL DEFAULT 0, delivered bigint NOT NULL DEFAULT 0,
  created timestamptz NOT NULL DEFAULT now());
CREATE TABLE lt_batch(run bigint NOT NULL REFERENCES lt_run ON DELETE CASCADE, first bigint NOT NULL,
  count integer NOT NULL, digest bigint NOT NULL, PRIMARY KEY(run, first));
CREATE TABLE lt_worker(id bigserial PRIMARY KEY, run bigint NOT NULL REFERENCES lt_run ON DELETE CASCADE,
  name text NOT NULL, started timestamptz NOT NULL DEFAULT now(), heartbeat timestamptz NOT NULL DEFAULT now(),
  stopped boolean NOT NULL DEFAULT false, done bigint NOT NULL DEFAULT 0, failed bigint NOT NULL DEFAULT 0,
  UNIQUE(run, name));
CREATE TABLE lt_line(run bigint NOT NULL REFERENCES lt_run ON DELETE CASCADE, line bigint NOT NULL,
  address bytea NOT NULL, key text, depth integer NOT NULL DEFAULT 0, from_line bigint NOT NULL DEFAULT 0,
  seed bigint NOT NULL DEFAULT 0, same_as bigint NOT NULL DEFAULT 0,
  state smallint NOT NULL DEFAULT 0, worker bigint, lease_until timestamptz, tries integer NOT NULL DEFAULT 0,
  begun boolean NOT NULL DEFAULT false, PRIMARY KEY(run, line)) WITH (fillfactor = 80);
CREATE INDEX lt_line_waiting ON lt_line(run, line) WHERE state = 0;
CREATE INDEX lt_line_leased ON lt_line(run, lease_until) WHERE state = 1;
CREATE TABLE lt_found(run bigint NOT NULL REFERENCES lt_run ON DELETE CASCADE, line bigint NOT NULL,
  place integer NOT NULL, key text NOT NULL, address bytea NOT NULL, PRIMARY KEY(run, line, place));
CREATE TABLE lt_waiting(run bigint NOT NULL REFERENCES lt_run ON DELETE CASCADE, from_line bigint NOT NULL,
  place integer NOT NULL, key text NOT NULL, address bytea NOT NULL, depth integer NOT NULL, seed bigint NOT NULL,
  PRIMARY KEY(run, from_line, place), UNIQUE(run, key));
CREATE TABLE lt_key(run bigint NOT NULL REFERENCES lt_run ON DELETE CASCADE, key text NOT NULL,
  kind smallint NOT NULL, line bigint NOT NULL, PRIMARY KEY(run, key));
)";

// From version 1: lt_result and the done lines of lt_line become lt_done,
// and what each process stored is counted in its row.
const char* const kFromVersion1 = R"(
ALTER TABLE lt_worker ADD COLUMN done bigint NOT NULL DEFAULT 0, ADD COLUMN failed bigint NOT NULL DEFAULT 0;
INSERT INTO lt_done(run, line, address, key, depth, from_line, seed, same_as, seed_final, given_up, outcome, final,
  final_key, output, report, worker, done_at)
SELECT l.run, l.line, l.address, l.key, l.depth, l.from_line, l.seed, l.same_as, l.seed_final, l.state = 3,
  r.outcome, r.final, r.final_key, r.output, r.report, r.worker, coalesce(r.done_at, now())
FROM lt_line l LEFT JOIN lt_result r ON r.run = l.run AND r.line = l.line WHERE l.state >= 2;
UPDATE lt_worker w SET done = c.n, failed = c.f FROM (SELECT worker, count(*) AS n,
  count(*) FILTER (WHERE outcome = 1) AS f FROM lt_result GROUP BY worker) c WHERE w.id = c.worker;
ALTER TABLE lt_found DROP CONSTRAINT lt_found_run_line_fkey, ADD FOREIGN KEY(run) REFERENCES lt_run ON DELETE CASCADE;
DROP TABLE lt_result;
DELETE FROM lt_line WHERE state >= 2;
ALTER TABLE lt_line DROP COLUMN seed_final, ADD COLUMN begun boolean NOT NULL DEFAULT false;
DROP INDEX lt_line_open;
CREATE INDEX lt_line_waiting ON lt_line(run, line) WHERE state = 0;
ALTER TABLE lt_line SET (fillfactor = 80);
UPDATE lt_version SET version = 2;
)";

// Whether the tables are there, as of this statement: from pg_class itself,
// not the catalog cache, which an advisory lock's wait leaves as it was.
bool versioned(PgConnection& c)
{
    // pg_table_is_visible limits the check to a table the search_path reaches, which is where the
    // statements' unqualified names resolve.
    return c.exec("SELECT EXISTS (SELECT 1 FROM pg_catalog.pg_class WHERE relname = 'lt_version' "
                  "AND pg_catalog.pg_table_is_visible(oid))")
        .boolean(0, 0);
}

} // namespace

// Must run inside a transaction: the advisory lock is held until the transaction ends, and any
// failure rolls back a half-made schema.
void QueueSchema::ensure(PgConnection& c)
{
    // Tables of this version need no lock: processes join side by side.
    if (versioned(c) && c.exec("SELECT max(version) FROM lt_version").integer(0, 0) == kVersion)
        return;
    // Taken only when the tables are missing or of another version; a second process waits here
    // until the first one commits.
    c.exec(kSchemaLock);
    // Checked again under the lock, because another process may have made or upgraded the tables
    // while this one waited.
    if (versioned(c)) {
        const PgResult v = c.exec("SELECT max(version) FROM lt_version");
        const std::int64_t found = v.integer(0, 0);
        if (found > kVersion)
            throw Error("the queue's database was set up by a later version of linktrawl (its tables are of version "
                        + std::to_string(found) + ", this one knows " + std::to_string(kVersion) + ")");
        // Only version 1 needs work. kDoneAndNotes makes lt_done first so kFromVersion1 can move
        // lines into it, and kFromVersion1 sets the version to 2 last. A version 2 found here,
        // already upgraded by another process, returns unchanged.
        if (found == 1) {
            c.exec(kDoneAndNotes);
            // Lines in state 3 are copied as given up, then every line in state 2 or above leaves
            // lt_line.
            c.exec(kFromVersion1);
        }
        return;
    }
    c.exec(kTables);
    // kDoneAndNotes comes after kTables because lt_done and lt_note refer to lt_run.
    c.exec(kDoneAndNotes);
    c.exec("INSERT INTO lt_version VALUES($1)", PgParams().add(std::int64_t{kVersion}));
}

} // namespace lt
