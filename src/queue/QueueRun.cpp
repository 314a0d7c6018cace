/*
 * Joins a process to a named run, checks whether a run exists, and words the difference between
 * two option descriptions for RunRefused. Each database step is one session.run transaction, so a
 * run again after a lost connection repeats it whole.
 */
#include "queue/QueueRun.h"

#include "queue/PgSession.h"
#include "queue/QueueSchema.h"

#include <algorithm>
#include <sstream>
#include <vector>

namespace lt {

namespace {

// Blank lines are skipped, so a trailing newline or an empty line is not counted as a difference.
std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);)
        if (!l.empty())
            lines.push_back(l);
    return lines;
}

std::string quoted(const std::vector<std::string>& lines)
{
    if (lines.empty())
        return "nothing";
    std::string out;
    for (const std::string& l : lines)
        out += (out.empty() ? "«" : ", «") + l + "»";
    return out;
}

// Keeps a's order and its duplicates: a {"--depth 2", "--x"} with b {"--x"} gives {"--depth 2"}.
std::vector<std::string> without(const std::vector<std::string>& a, const std::vector<std::string>& b)
{
    std::vector<std::string> out;
    for (const std::string& l : a)
        if (std::find(b.begin(), b.end(), l) == b.end())
            out.push_back(l);
    return out;
}

} // namespace

std::string describeDifference(const std::string& there, const std::string& here)
{
    const std::vector<std::string> a = linesOf(there), b = linesOf(here);
    // There "--depth 2\n--x" and here "--depth 3\n--x" give "«--depth 2» there, «--depth 3» here".
    return quoted(without(a, b)) + " there, " + quoted(without(b, a)) + " here";
}

bool runExists(PgSession& session, const std::string& runName)
{
    bool exists = false;
    session.run([&](PgConnection& c) {
        // Tables of an earlier version are brought up to this one's first.
        exists = c.exec("SELECT to_regclass('lt_version') IS NOT NULL").boolean(0, 0);
        // ensure runs only when the tables exist, so asking about a run never creates the queue's
        // tables.
        if (exists)
            QueueSchema::ensure(c);
        // exists is tested first, so lt_run is queried only when the tables are there.
        exists = exists && c.exec("SELECT 1 FROM lt_run WHERE name = $1", PgParams().add(runName)).rows() > 0;
    });
    return exists;
}

RunMember joinRun(PgSession& session, const RunSettings& s, const std::string& processName)
{
    if (s.name.empty())
        throw Error("a queue run needs a name");
    RunMember m;
    m.settings = s;
    session.run([&](PgConnection& c) {
        QueueSchema::ensure(c);
        // ON CONFLICT leaves a run already begun as it was, so its first process's options,
        // description and list_batch stand. The SELECT then reads the stored row either way.
        c.exec("INSERT INTO lt_run(name, options, description, max_depth, max_pages, max_tries, list_batch) "
               "VALUES($1, $2, $3, $4, $5, $6, $7) ON CONFLICT(name) DO NOTHING",
               PgParams()
                   .add(s.name)
                   .add(s.options)
                   .add(s.description)
                   .add(std::int64_t{s.crawl.maxDepth})
                   .add(s.crawl.maxPages)
                   .add(std::int64_t{s.maxTries})
                   .add(std::int64_t{s.listBatch}));
        const PgResult r = c.exec(
            "SELECT id, options, description, max_depth, max_pages, max_tries, list_batch FROM lt_run WHERE name = $1",
            PgParams().add(s.name));
        const std::string options = r.text(0, 1), description = r.text(0, 2);
        // list_batch is not compared: this process takes the run's value below instead.
        const bool same = options == s.options && r.integer(0, 3) == s.crawl.maxDepth
            && r.integer(0, 4) == s.crawl.maxPages && r.integer(0, 5) == s.maxTries;
        if (!same) {
            std::string difference = describeDifference(description, s.description);
            // When the descriptions match but the canonical options do not, the lines show no
            // difference, so another message is given.
            if (description == s.description)
                difference = "the same as written, but not the same in effect: the programs differ";
            throw RunRefused("the run " + s.name + " was begun with other options: " + difference);
        }
        m.run = r.integer(0, 0);
        m.settings.listBatch = static_cast<int>(r.integer(0, 6));
        // By name, so a transaction run again does not register a second
        // process; a later process of the same name (a pid used again)
        // takes the row over.
        m.worker = c.exec("INSERT INTO lt_worker(run, name) VALUES($1, $2) ON CONFLICT(run, name) "
                          "DO UPDATE SET heartbeat = now(), stopped = false RETURNING id",
                          PgParams().add(m.run).add(processName))
                       .integer(0, 0);
    });
    return m;
}

} // namespace lt
