#pragma once
#include "base/Error.h"
#include "crawl/Frontier.h"
#include "queue/ReconnectPolicy.h"

#include <cstdint>
#include <string>

namespace lt {

class PgSession;

// A process may not join the run as it is: its options, or its list, are
// not the run's (the command exits 2, as for a bad option).
class RunRefused : public Error {
public:
    using Error::Error;
};

// What every process of a run must agree on, and what each chooses alone.
struct RunSettings {
    std::string name;
    // The options that shape the run's output (filters, depth, scope, the
    // way pages are read…) in one canonical spelling: the processes' are
    // compared byte for byte.
    std::string options;
    // The same for a person, one option a line ("--depth 2"): a process
    // whose options differ is told the lines that differ.
    std::string description;
    FrontierSettings crawl; // maxDepth 0: the list alone
    // A line whose reader vanished (killed, cut off) this many times, each
    // time its lease running out, is given up: failed, with no result.
    int maxTries = 3;
    // Lines in a batch of the list; the run's first process sets it for all.
    int listBatch = 1000;
    // This process's own: how long a claimed line stays its own without
    // renewal.
    Ms leaseMs = 60000;
};

// A process in a run: the run's row and this process's.
struct RunMember {
    std::int64_t run = 0;
    std::int64_t worker = 0;
    RunSettings settings;
};

// Joins the run called settings.name, beginning it when there is none
// (making the queue's tables when there are none), and registers this
// process under processName (host:pid) with a heartbeat. Throws RunRefused
// when the run was begun with other options, naming the difference.
RunMember joinRun(PgSession& session, const RunSettings& settings, const std::string& processName);

// Whether the queue has a run of that name (and the queue's tables at all,
// which are brought up to this version's).
bool runExists(PgSession& session, const std::string& runName);

// The lines of a that b lacks and those of b that a lacks, for a message:
// "«--depth 2» there, «--depth 3» here".
std::string describeDifference(const std::string& there, const std::string& here);

} // namespace lt
