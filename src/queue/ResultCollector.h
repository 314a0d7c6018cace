#pragma once
#include "crawl/Frontier.h"
#include "queue/LineClaims.h"
#include "queue/ReconnectPolicy.h"

#include <deque>
#include <functional>
#include <optional>
#include <string>

namespace lt {

struct LineRecord;

class PgSession;

// A line of the run, done, for the output.
struct CollectedLine {
    // Its number and address; in a crawl where it was found, and sameAs as
    // its delivery settled it.
    CrawlLine line;
    // Its readers vanished settings.maxTries times: there is no result, and
    // the output writes what a process writes for a page that failed.
    bool givenUp = false;
    LineOutcome outcome = LineOutcome::Failed;
    std::optional<std::string> finalAddress;
    // The bytes its worker stored. In a crawl, a line whose delivery made
    // it a repeat (line.sameAs) may hold what its worker read before that
    // was known: a repeat's record is written for it instead, as a process
    // alone writes it at delivery.
    std::string output;
    std::string report;
};

// The results of a run in line order from a given line, as each line is
// done: the bytes a process alone writes, whichever process read each
// line. Waits for a line not done yet by asking again every pollMs (a
// notification on every commit would serialize the run's commits); in a
// crawl a line is given once its delivery is applied, so its numbering and
// sameAs are final.
class ResultCollector {
public:
    static constexpr int kBatch = 500;

    // Throws Error when there is no run of that name.
    ResultCollector(PgSession& session, const std::string& runName, LineNumber from = 1, Ms pollMs = 200);

    // The next line, waiting for it; nothing once the run is done and every
    // line was given, or when stopping() says so while it waits.
    std::optional<CollectedLine> next(const std::function<bool()>& stopping = {});
    // The run follows links (--depth): its report records tell depth and from.
    bool crawl() const { return crawl_; }
    // The first line not given yet: where to go on from.
    LineNumber position() const { return next_; }

private:
    // Reads the lines ready from next_ on; false when none is.
    bool fetch();
    bool runDone();

    PgSession& session_;
    std::int64_t run_ = 0;
    bool crawl_ = false;
    Ms pollMs_;
    LineNumber next_;
    std::deque<CollectedLine> ready_;
};

// The report record --collect writes for l, as one process alone writes
// it: the worker's own, or for a line no worker's result stands for (a
// repeat the crawl found at its delivery, a line given up) the record a
// process alone writes then. crawl: the run follows links.
std::string collectedReport(const CollectedLine& l, bool crawl, std::int64_t lineOffset, int maxTries,
                            const std::function<void(LineRecord&)>& shown = {});

} // namespace lt
