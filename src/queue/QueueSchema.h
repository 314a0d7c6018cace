#pragma once

namespace lt {

class PgConnection;

// The queue's tables, made on first use and versioned (lt_version): a
// database set up by a later version of the program is refused; a later
// version brings an earlier one's tables up to its own here. Many processes
// may arrive at once: the work is done under a transaction-wide advisory
// lock.
//
// lt_run      a run by its name: the options all its processes share, the
//             list's progress, and for a crawl its counter row (line_count,
//             delivered) locked by whoever numbers lines
// lt_batch    the list in batches of list_batch lines, each with a digest of
//             its lines, by which a process that joins checks its list
// lt_line     the run's lines not done yet, the table claims probe, as
//             small as the lines in flight and waiting: what to load,
//             where a crawl found it, the claim: state 0 waiting, 1
//             claimed (worker, lease_until, begun once a page of it began);
//             tries, the reads begun whose process vanished or is reading
// lt_done     the lines done or given up, each moved here once with what
//             the worker that finished it first stored
// lt_found    a crawl line's followed links, kept until its delivery is applied
// lt_waiting  links found before the list ended, numbered when it ends
// lt_key      a crawl's seen set: a normalized address and its kind, 0
//             numbered as a line, 1 read by a line, 2 waiting for the list
// lt_worker   the processes that joined, with their heartbeat and the
//             lines each stored (done, failed)
// lt_note     what a run's processes share besides lines (a named stream
//             of entries, each process adding and reading: RunNotes)
struct QueueSchema {
    static constexpr int kVersion = 2;
    // Runs in the caller's transaction.
    static void ensure(PgConnection& c);
};

} // namespace lt
