#pragma once
#include "crawl/Frontier.h"
#include "queue/QueueRun.h"

#include <string>
#include <vector>

namespace lt {

class PgConnection;

// The frontier of a crawl shared by many processes, numbered as
// SqliteFrontier numbers it, whatever the order in which the processes
// finish their lines: a line's delivery (its final address, its followed
// links by place in lt_found) is stored with its result as it comes
// (LineClaims::commit), and applied when
// the run's delivered mark reaches the line before, by whichever process
// holds the lock on the run's row then (its counter row: line_count, the
// next number, and delivered). A process that stored a delivery applies
// what is ready in the same transaction when no other process is applying,
// else after its commit in a transaction of its own: results are committed
// side by side, and deliveries applied many to a transaction when
// processes crowd. The seen set is lt_key, one row a
// key. Each call runs in the caller's transaction.
class SharedFrontier {
public:
    // Numbers a batch of the list from line first, with each line's key
    // ("" for none): as SqliteFrontier::addListLine, a line
    // whose page an earlier line has is a repeat of it, and takes a page
    // over from a link that waits for the list's end. The run's row is
    // locked.
    static void addListLines(PgConnection& c, std::int64_t run, LineNumber first, const std::vector<std::string>& lines,
                             const std::vector<std::string>& keys);
    // The list ended: the links that waited for it get their numbers, in
    // (from line, place) order, up to maxPages lines in all.
    static void endList(PgConnection& c, const RunMember& member);
    // Applies every delivery the delivered mark can reach (lines done, or
    // given up, right after it), under the run's row lock, waiting for
    // another applier to end. Without wait, applies nothing and returns
    // false when another is at it: a transaction that stored a delivery
    // may apply in passing, but when it cannot it must call again, waiting,
    // once it committed, or its delivery may wait for the next one's.
    static bool applyReady(PgConnection& c, const RunMember& member, bool wait = true);
};

// The normalized key of an address; "" when it is no http(s) address.
std::string crawlKeyOf(std::string_view address);

} // namespace lt
