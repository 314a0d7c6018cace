#pragma once
#include "base/Ms.h"
#include "parallel/AddressKnowledge.h"
#include "parallel/OpenAcrossPages.h"

#include <cstdint>
#include <string>
#include <vector>

namespace lt {

// What a look at a loading page found: how far its document is, what it
// still waits for, and how long its links have stood still.
struct PageProbe {
    // A request of the page's own scripts (fetch, XMLHttpRequest, the
    // reading of a fetch's body) or a script it loads, still without an
    // answer.
    struct Open {
        std::string address; // scheme, host, port and path: no query
        double ageMs = 0;
        bool script = false;
    };
    // A data request that has answered since the look before (a failure,
    // such as a request blocked, is no answer).
    struct Answered {
        std::string address;
        double tookMs = 0;
    };
    // A timer (setTimeout, setInterval) or animation frame the page set and
    // that has not run yet.
    struct Timer {
        double dueInMs = 0; // from the look; below 0 when overdue
        // From the start of its chain (the first timer or frame of those
        // that set each other) to when it is due.
        double reachMs = 0;
    };

    // The document is parsed and its DOMContentLoaded handlers have run.
    bool parsed = false;
    // Its load event has run.
    bool loaded = true;
    // A frame has passed since the last change with no other.
    bool still = true;
    // Since the last of: its DOMContentLoaded, a change of its links, a
    // script it loaded, an answer to one of its data requests.
    double quietMs = 0;
    std::vector<Open> open;
    std::vector<Answered> answered;
    std::vector<Timer> timers;
    // How long its document took to answer, from the request to the first
    // byte; 0 when unknown.
    double documentMs = 0;
    // The links the document holds now.
    std::int64_t links = 0;
};

// How far a page's own document has come, as a look at the page tells.
enum class ProbeDocument {
    Earlier,   // still the document shown before the load
    Unwatched, // a document of its own, without the watch (an engine page)
    Watched,   // a document of its own: the probe holds its state
};

struct ProbeAnswer {
    ProbeDocument document = ProbeDocument::Earlier;
    PageProbe probe;
};

// When a page of a long list is read: once its document is parsed, the
// scripts it loads have run, the data requests those scripts make have
// answered, no timer or animation frame it set is due within the timer
// bound, and its links have not changed for a frame and the settle time.
// Images, fonts, media and frames hold no page; a page whose links change
// in every frame is never ready, but for a page that draws no frames, which
// is once its links stood still for the timer bound.
//
// Timers: one that is due sooner than the bound after its chain's start holds
// the page (a timer set by a timer, or a frame asked for by a frame,
// continues the chain of the first), and so does a load event not yet run,
// but neither once the page's links and data have stood still for the
// bound: a clock, a carousel or an animation that runs for ever holds its
// page that long at most.
//
// Requests: one open for longer than the hold (a long poll, an event
// stream, a tracker that never answers) holds its page no more, and its
// address (scheme, host, port and path) is taken for one that stays open:
// its later requests hold no page at all. So is an address that several
// pages have open at once for long (OpenAcrossPages). An address that has
// once answered within the hold serves data, and is never taken so: a slow
// data request is waited for on every page. The pages of a run share what
// is learnt (AddressKnowledge), which a run may start with. The rule knows
// nothing of time itself: it reads the ages in each probe and the time
// passed in.
class PageReadiness {
public:
    explicit PageReadiness(int settleMs, double holdMs = ParallelSettings::kHoldMs,
                           double timerBoundMs = ParallelSettings::kTimerBoundMs, OpenAcrossPages::Rules across = {})
        : settleMs_(settleMs), holdMs_(holdMs), timerBoundMs_(timerBoundMs), across_(across)
    {
    }

    // Whether `page` (one of those loading at once) can be read now, as a
    // look at it found it; learns the addresses that stay open. loadTold:
    // the engine has told the end of the page's load, which an HTTP error
    // status comes with; until then the load event counts as not run.
    bool ready(int page, const PageProbe& probe, Ms now, bool loadTold = true);

    AddressKnowledge& knowledge() { return known_; }
    const AddressKnowledge& knowledge() const { return known_; }

private:
    // Whether a request that is open holds the page.
    bool holds(const PageProbe::Open& open, Ms now);
    bool timersHold(const PageProbe& probe, bool loaded) const;

    int settleMs_;
    double holdMs_;
    double timerBoundMs_;
    AddressKnowledge known_;
    OpenAcrossPages across_;
};

} // namespace lt
