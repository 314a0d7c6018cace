#pragma once
#include "parallel/LoadWaits.h"
#include "parallel/SlotAction.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace lt {

// The plain-HTTP readings one try of a line asks for: one when its page is
// read over HTTP alone; two beside the browser's reading when it is read
// both ways, since two plain readings that differ tell a page that differs
// from itself (a clock, an advertisement). Those two are requests beside
// the line's own load: each waits for a turn of its own at the site, as
// every request of a run does, and goes when the pool says (sent()). Keeps
// their answers until the load needs them, and says by when they must have
// come: their own timeout from when they were asked for or went, whichever
// is later, and a moment for the engine's answer to cross. A reading whose
// turn has not come by then is not sent; each that goes before pushes the
// time back once, so the phase ends within three timeouts of its start.
// A page read both ways is the browser's: its outcome is held until the
// plain readings came (or their time ran out), and then tells what they
// saw of the same page besides.
class PlainPhase {
public:
    static constexpr Ms kAnswerGraceMs = 2000;

    // Asks for `readings` more readings of address now, each within
    // budgetMs, their tickets from next(): the actions that ask. ownTurn:
    // they wait for turns of their own.
    std::vector<SlotAction> ask(int readings, const std::string& address, Ms now, Ms budgetMs,
                                const std::function<std::uint64_t()>& next, bool ownTurn = false);
    // A reading that waited for its turn went now.
    void sent(Ms now) { dueBy_ = std::max(dueBy_, now + budgetMs_ + kAnswerGraceMs); }
    // An answer; false when it is none of this phase's.
    bool take(std::uint64_t ticket, FetchAnswer answer);
    bool asked() const { return !tickets_.empty(); }
    bool complete() const { return asked() && answers_.size() == tickets_.size(); }
    // The first reading's answer; only once it has come.
    const FetchAnswer& first() const { return answers_.front(); }
    FetchAnswer& first() { return answers_.front(); }
    bool answered() const { return !answers_.empty(); }
    // Two readings came as pages that differ.
    bool unstable() const;
    // The HTTP status and media type of the first reading, which knew them,
    // into outcome where it has none.
    void tellStatusAndType(PageOutcome& outcome) const;
    void addWaits(LoadWaits& waits) const;
    // The browser's outcome waits for the plain readings.
    void hold(PageOutcome outcome) { held_ = std::move(outcome); }
    // The held outcome with what the plain readings tell; only once held.
    PageOutcome merged();
    void clear();

private:
    std::vector<std::uint64_t> tickets_;
    std::vector<FetchAnswer> answers_;
    Ms budgetMs_ = 0;
    Ms dueBy_ = 0;
    std::optional<PageOutcome> held_;
};

} // namespace lt
