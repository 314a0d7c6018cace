#pragma once
#include "crawl/Frontier.h"
#include "queue/ReconnectPolicy.h"

#include <cstdint>
#include <string>
#include <vector>

namespace lt {

class PgSession;

// Counts of a run's lines, for --status. Failed lines are done lines whose
// page failed, and lines given up; the rate is over the last minute, on the
// server's clock.
struct LineCounts {
    std::int64_t done = 0;     // with a result, failed pages included
    std::int64_t failed = 0;   // pages that failed, and lines given up
    std::int64_t inFlight = 0; // claimed, their lease running
    double perSecond = 0;
};

struct ProcessStatus {
    std::string name; // host:pid
    LineCounts lines;
    Ms sinceHeartbeat = 0;
    bool stopped = false; // gave its lines back and left
};

struct RunStatus {
    LineCounts lines;
    std::int64_t waiting = 0; // numbered, not claimed (or their lease ran out)
    std::int64_t givenUp = 0;
    LineNumber listLines = 0; // of the list, in the run so far
    bool listEnded = false;
    bool done = false; // every line done or given up, none left to number
    std::vector<ProcessStatus> processes; // in the order they joined
};

// Throws Error when the queue has no run of that name.
RunStatus runStatus(PgSession& session, const std::string& runName);

} // namespace lt
