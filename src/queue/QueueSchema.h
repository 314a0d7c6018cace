#pragma once

namespace lt {

class PgConnection;

// The queue's tables, made on first use and versioned: a database set up by
// a later version of the program (a higher number) is refused, one of an
// earlier version is brought up to this one. Many processes may arrive at
// once: the work is done under a transaction-wide advisory lock.
//
// lt_run      a run by its name: the options all its processes share, the
//             list's progress, and for a crawl its counter row (line_count,
//             delivered) locked by whoever numbers lines
// lt_batch    the list in batches of list_batch lines, each with a digest of
//             its lines, by which a process that joins checks its list
// lt_line     the run's lines: what to load, where a crawl found it, the
//             claim (state, worker, lease, tries)
// lt_result   what the worker that read a line first stored, once
// lt_found    a crawl line's followed links, kept until its delivery is applied
// lt_waiting  links found before the list ended, numbered when it ends
// lt_key      a crawl's seen set: a normalized address, numbered, waiting,
//             or read by a line
// lt_worker   the processes that joined, with their heartbeat
struct QueueSchema {
    static constexpr int kVersion = 1;
    // Runs in the caller's transaction.
    static void ensure(PgConnection& c);
};

} // namespace lt
