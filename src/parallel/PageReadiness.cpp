/*
 * Decides from one probe whether a page may be read, and learns as it goes. A quick answer marks
 * its address as serving data and a long-open one as staying open, both shared through
 * AddressKnowledge and OpenAcrossPages.
 */
#include "parallel/PageReadiness.h"

#include <algorithm>

namespace lt {

bool PageReadiness::ready(int page, const PageProbe& probe, Ms now, bool loadTold)
{
    using Kind = AddressKnowledge::Kind;
    if (probe.documentMs > 0)
        across_.answered(probe.documentMs);
    // An answer within the hold shows the address serves data, not a long poll.
    for (const PageProbe::Answered& a : probe.answered) {
        if (a.tookMs < holdMs_) {
            known_.learn({a.address, Kind::ServesData});
            across_.answered(a.tookMs);
        }
    }
    std::vector<std::pair<std::string, double>> data;
    for (const PageProbe::Open& o : probe.open)
        if (!o.script)
            data.emplace_back(o.address, o.ageMs);
    across_.look(page, data, now);
    bool held = false;
    // holds() comes before || so it runs for every open request and each one is learnt, even once
    // one holds.
    for (const PageProbe::Open& o : probe.open)
        held = holds(o, now) || held;
    // A page that draws no frames (still false) settles only once quiet for the timer bound: with
    // a settle of 500 and quietMs 600 it still waits.
    const bool settled = probe.quietMs >= settleMs_ && (probe.still || probe.quietMs >= timerBoundMs_);
    return probe.parsed && !held && !timersHold(probe, probe.loaded && loadTold) && settled;
}

bool PageReadiness::holds(const PageProbe::Open& o, Ms now)
{
    if (o.script)
        return o.ageMs < holdMs_;
    const std::optional<AddressKnowledge::Kind> kind = known_.kindOf(o.address);
    if (kind == AddressKnowledge::Kind::StaysOpen)
        return false;
    const bool data = kind == AddressKnowledge::Kind::ServesData;
    // A known data address older than the hold stops holding the page, but is never marked as
    // staying open.
    if (o.ageMs >= holdMs_ || (!data && across_.staysOpen(o.address, now))) {
        if (!data)
            known_.learn({o.address, AddressKnowledge::Kind::StaysOpen});
        return false;
    }
    return true;
}

bool PageReadiness::timersHold(const PageProbe& probe, bool loaded) const
{
    // Links and data that stood still this long: what still ticks runs for ever.
    if (probe.quietMs >= timerBoundMs_)
        return false;
    if (!loaded)
        return true;
    return std::any_of(probe.timers.begin(), probe.timers.end(),
                       [this](const PageProbe::Timer& t) { return t.reachMs < timerBoundMs_; });
}

} // namespace lt
