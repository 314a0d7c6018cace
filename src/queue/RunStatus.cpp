/*
 * Gathers a run's status inside one session.run call. It reads the run's row, counts its lines as
 * waiting or in flight, and counts the lines given up. For each process it reads the heartbeat
 * age, its own done and failed counts, its rate over the last minute and its lines in flight. The
 * run's totals of done, failed and rate are summed from the processes; its waiting and in-flight
 * counts come from the lines themselves.
 */
#include "queue/RunStatus.h"

#include "queue/PgSession.h"

#include <map>

namespace lt {

RunStatus runStatus(PgSession& session, const std::string& runName)
{
    RunStatus s;
    session.run([&](PgConnection& c) {
        // Reset on each call of the lambda, so nothing set by an earlier call stays.
        s = RunStatus{};
        const PgResult run = c.exec(
            "SELECT id, list_loaded, list_ended, list_ended AND (max_depth = 0 OR delivered = line_count) FROM lt_run "
            "WHERE name = $1",
            PgParams().add(runName));
        // An unknown name throws from inside the lambda, and the Error leaves runStatus.
        if (run.rows() == 0)
            throw Error("the queue has no run " + runName);
        const std::int64_t id = run.integer(0, 0);
        s.listLines = run.integer(0, 1);
        s.listEnded = run.boolean(0, 2);
        // The two counts split claimed lines on lease_until against the server's now(): a claimed
        // line whose lease ran out counts as waiting, not in flight.
        const PgResult lines = c.exec(
            "SELECT count(*) FILTER (WHERE state = 0 OR lease_until < now()), "
            "count(*) FILTER (WHERE state = 1 AND lease_until >= now()) FROM lt_line WHERE run = $1",
            PgParams().add(id));
        s.waiting = lines.integer(0, 0);
        s.lines.inFlight = lines.integer(0, 1);
        s.givenUp =
            c.exec("SELECT count(*) FROM lt_done WHERE run = $1 AND given_up", PgParams().add(id)).integer(0, 0);
        // failed starts at the lines given up; the loop at the end adds each process's failed
        // pages.
        s.lines.failed = s.givenUp;
        // done needs the list ended and, unless max_depth is 0, every numbered line delivered,
        // with nothing waiting and nothing in flight.
        s.done = run.boolean(0, 3) && s.waiting == 0 && s.lines.inFlight == 0;
        // What each process stored, as it counts it in its summary; the
        // rate from the lines done in the last minute.
        std::map<std::int64_t, ProcessStatus> byWorker;
        const PgResult workers = c.exec(
            "SELECT id, name, (extract(epoch FROM now() - heartbeat) * 1000)::bigint, stopped, done, failed "
            "FROM lt_worker WHERE run = $1 ORDER BY id",
            PgParams().add(id));
        for (int i = 0; i < workers.rows(); ++i) {
            // Keyed by worker id, so processes come out in id order. operator[] in the later loops
            // adds an entry for any worker id their queries name.
            ProcessStatus& p = byWorker[workers.integer(i, 0)];
            p.name = workers.text(i, 1);
            p.sinceHeartbeat = workers.integer(i, 2);
            p.stopped = workers.boolean(i, 3);
            p.lines.done = workers.integer(i, 4);
            p.lines.failed = workers.integer(i, 5);
        }
        const PgResult recent = c.exec("SELECT worker, count(*) FROM lt_done WHERE run = $1 AND NOT given_up "
                                       "AND done_at > now() - interval '1 minute' GROUP BY worker",
                                       PgParams().add(id));
        for (int i = 0; i < recent.rows(); ++i)
            byWorker[recent.integer(i, 0)].lines.perSecond = static_cast<double>(recent.integer(i, 1)) / 60;
        const PgResult flying = c.exec("SELECT worker, count(*) FROM lt_line WHERE run = $1 AND state = 1 "
                                       "AND lease_until >= now() GROUP BY worker",
                                       PgParams().add(id));
        for (int i = 0; i < flying.rows(); ++i)
            byWorker[flying.integer(i, 0)].lines.inFlight = flying.integer(i, 1);
        for (auto& [worker, p] : byWorker) {
            s.lines.done += p.lines.done;
            s.lines.failed += p.lines.failed;
            s.lines.perSecond += p.lines.perSecond;
            s.processes.push_back(std::move(p));
        }
    });
    return s;
}

} // namespace lt
