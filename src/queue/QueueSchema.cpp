#include "queue/QueueSchema.h"

#include "queue/PgConnection.h"

#include <string>

namespace lt {

namespace {

// Any number of the program's own: it only has to keep other programs'
// advisory locks apart.
const char* const kSchemaLock = "SELECT pg_advisory_xact_lock(7460721505)";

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
  stopped boolean NOT NULL DEFAULT false, UNIQUE(run, name));
CREATE TABLE lt_line(run bigint NOT NULL REFERENCES lt_run ON DELETE CASCADE, line bigint NOT NULL,
  address bytea NOT NULL, key text, depth integer NOT NULL DEFAULT 0, from_line bigint NOT NULL DEFAULT 0,
  seed bigint NOT NULL DEFAULT 0, same_as bigint NOT NULL DEFAULT 0, seed_final text,
  state smallint NOT NULL DEFAULT 0, worker bigint, lease_until timestamptz, tries integer NOT NULL DEFAULT 0,
  PRIMARY KEY(run, line));
CREATE INDEX lt_line_open ON lt_line(run, line) WHERE state < 2;
CREATE INDEX lt_line_leased ON lt_line(run, lease_until) WHERE state = 1;
CREATE TABLE lt_result(run bigint NOT NULL, line bigint NOT NULL, outcome smallint NOT NULL, final bytea,
  final_key text, output bytea NOT NULL, report bytea NOT NULL, worker bigint,
  done_at timestamptz NOT NULL DEFAULT now(), PRIMARY KEY(run, line),
  FOREIGN KEY(run, line) REFERENCES lt_line ON DELETE CASCADE);
CREATE TABLE lt_found(run bigint NOT NULL, line bigint NOT NULL, place integer NOT NULL, key text NOT NULL,
  address bytea NOT NULL, PRIMARY KEY(run, line, place), FOREIGN KEY(run, line) REFERENCES lt_line ON DELETE CASCADE);
CREATE TABLE lt_waiting(run bigint NOT NULL REFERENCES lt_run ON DELETE CASCADE, from_line bigint NOT NULL,
  place integer NOT NULL, key text NOT NULL, address bytea NOT NULL, depth integer NOT NULL, seed bigint NOT NULL,
  PRIMARY KEY(run, from_line, place), UNIQUE(run, key));
CREATE TABLE lt_key(run bigint NOT NULL REFERENCES lt_run ON DELETE CASCADE, key text NOT NULL,
  kind smallint NOT NULL, line bigint NOT NULL, PRIMARY KEY(run, key));
)";

} // namespace

void QueueSchema::ensure(PgConnection& c)
{
    c.exec(kSchemaLock);
    if (c.exec("SELECT to_regclass('lt_version') IS NOT NULL").boolean(0, 0)) {
        const PgResult v = c.exec("SELECT max(version) FROM lt_version");
        const std::int64_t found = v.integer(0, 0);
        if (found > kVersion)
            throw Error("the queue's database was set up by a later version of linktrawl (its tables are of version "
                        + std::to_string(found) + ", this one knows " + std::to_string(kVersion) + ")");
        return;
    }
    c.exec(kTables);
    c.exec("INSERT INTO lt_version VALUES($1)", PgParams().add(std::int64_t{kVersion}));
}

} // namespace lt
