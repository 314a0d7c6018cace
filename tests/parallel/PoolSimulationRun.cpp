// The run loop, the rules checked on the way and after the run, and the
// report of a run that broke one.
#include "PoolSimulation.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>

namespace lt::test::sim {

// Runs one seeded simulation of the page-load pool and the parallel search. The constructor draws
// the settings and list, then builds the pool, a RenderProof half the time, and a search that
// takes addresses in list order. The pool's done handler passes through done to the search. run
// drives a discrete-event loop over queue_ and the pool's single alarm, checking rules as time
// moves, and check then compares the sink's reports with each page's expected verdict. Faults
// record their slot and line, and describe turns them, with the recent notes of faulty lines or
// slots, into a report.
Simulation::Simulation(std::uint64_t seed, int jobs, bool endWhileAsked)
    : seed_(seed), dice_(seed * 7919 + static_cast<std::uint64_t>(jobs)), endWhileAsked_(endWhileAsked)
{
    settings_.jobs = jobs;
    makeSettings();
    makeList();
    slots_.resize(static_cast<std::size_t>(jobs));
    sink_.clock = &now_;
    pool_ = std::make_unique<PageLoadPool>(settings_, *this, *this);
    // Never proved: every page read both ways.
    if (dice_.chance(0.5))
        proof_ = std::make_unique<RenderProof>(RenderProof::Settings{ParallelSettings::kMaxProofPages, 50, 3});
    search_ = std::make_unique<ParallelSearch>(
        [this]() -> std::optional<std::string> {
            if (next_ >= pages_.size())
                return std::nullopt;
            return pages_[next_++].address;
        },
        *pool_, filter_, sink_);
    pool_->setDoneHandler([this](int slot, PageOutcome outcome) { done(slot, std::move(outcome)); });
    if (proof_)
        search_->setReading(ParallelSettings::Render::Auto, proof_.get(), false);
}

std::string Simulation::run()
{
    askRobots();
    search_->start(0);
    // The cap on steps grows with the list; 100 lines allow 700000 steps.
    const std::size_t cap = 6000 * pages_.size() + 100000;
    std::size_t steps = 0;
    for (;;) {
        if (++steps > cap) {
            fault(-1, "runs away: " + std::to_string(steps) + " steps");
            break;
        }
        const bool event = !queue_.empty();
        // The alarm fires when no event is queued or none is due before it, so ties go to the
        // alarm. Taking the max keeps the clock from going back.
        if (alarm_ && (!event || *alarm_ <= queue_.top().at)) {
            now_ = std::max(now_, *alarm_);
            alarm_.reset();
            pool_->tick();
        } else if (event) {
            Event e = queue_.top();
            queue_.pop();
            now_ = std::max(now_, e.at);
            e.fire();
        } else {
            break;
        }
        // A line may wait for its site while a robots.txt is read.
        if (pool_->busy() > 0 && !alarm_ && robotsAsked_ == robotsAnswered_)
            fault(-1, "no alarm while " + std::to_string(pool_->busy()) + " lines are in the slots");
        // Stops after more than 20 faults, since later ones mostly follow from earlier ones.
        if (faults_.size() > 20)
            break;
    }
    check();
    return faults_.empty() ? std::string() : describe();
}

void Simulation::note(int slot, const char* what, std::int64_t n)
{
    SlotPage& p = page(slot);
    const Note note{now_, slot, p.line, what, n};
    p.notes.push_back(note);
    // Each slot keeps only its last 60 notes. A line's notes are unbounded and are kept only when
    // the slot holds a line.
    if (p.notes.size() > 60)
        p.notes.pop_front();
    if (p.line > 0)
        lineNotes_[static_cast<std::size_t>(p.line)].push_back(note);
}

void Simulation::fault(int slot, const std::string& what)
{
    std::ostringstream s;
    // A slot of -1 marks a fault of the whole run, with no slot or line to blame.
    s << "t=" << now_ << (slot >= 0 ? " slot " + std::to_string(slot) : std::string()) << ": " << what;
    faults_.push_back(s.str());
    if (slot >= 0) {
        faultySlots_.insert(slot);
        if (page(slot).line > 0)
            faultyLines_.insert(page(slot).line);
    }
}

void Simulation::closeAttempt(int slot)
{
    SlotPage& p = page(slot);
    // The attemptOpen flag makes a second close a no-op, so the site counters drop once per try.
    if (!p.attemptOpen)
        return;
    p.attemptOpen = false;
    if (now_ - p.attemptStart > settings_.attemptBoundMs())
        fault(slot, "a try of line " + std::to_string(p.line) + " took " + std::to_string(now_ - p.attemptStart)
                        + " ms, past its bound of " + std::to_string(settings_.attemptBoundMs()));
    // Lines with an empty site were never counted against a site.
    if (!p.attemptSite.empty()) {
        --siteOpen_[p.attemptSite];
        --sitePagesOpen_[p.attemptSite];
    }
}

void Simulation::done(int slot, PageOutcome outcome)
{
    // The attempt is closed before the search hears the outcome.
    closeAttempt(slot);
    SlotPage& p = page(slot);
    note(slot, outcome.error ? "given up" : "outcome", 0);
    if (outcome.error && outcome.error->find("stuck") != std::string::npos)
        fault(slot, "line " + std::to_string(p.line) + " given up by the watchdog: " + *outcome.error);
    const Ms first = firstStart_[static_cast<std::size_t>(p.line)];
    // The per-line bound is checked only with no delay, when sitePages is at least jobs, and after
    // the line has started once.
    if (settings_.delayMs == 0 && settings_.sitePages() >= settings_.jobs && first >= 0
        && now_ - first > settings_.lineBoundMs())
        fault(slot, "line " + std::to_string(p.line) + " took " + std::to_string(now_ - first)
                        + " ms, past its bound of " + std::to_string(settings_.lineBoundMs()));
    search_->pageDone(slot, std::move(outcome));
}

void Simulation::check()
{
    const Ms n = static_cast<Ms>(pages_.size());
    // The bound is, per line, its own bound plus a delay for each attempt, then the blank and
    // renderer-end waits added once.
    const Ms bound = n * (settings_.lineBoundMs() + settings_.mostAttempts() * std::int64_t{settings_.delayMs})
        + ParallelSettings::kBlankWaitMs + ParallelSettings::kRendererEndWaitMs;
    if (sink_.ends != 1)
        fault(-1, "the search ended " + std::to_string(sink_.ends) + " times");
    else if (sink_.endedAt > bound)
        fault(-1, "the search took " + std::to_string(sink_.endedAt) + " ms, past " + std::to_string(bound));
    if (search_->position() != n)
        fault(-1, "the position ends at " + std::to_string(search_->position()));
    if (pool_->busy() != 0)
        fault(-1, std::to_string(pool_->busy()) + " lines still in the slots");
    if (robotsAnswered_ != robotsAsked_)
        fault(-1, std::to_string(robotsAsked_ - robotsAnswered_) + " robots.txt never sent");
    for (std::size_t s = 0; s < slots_.size(); ++s)
        if (slots_[s].attemptOpen)
            fault(static_cast<int>(s), "a try never ended");

    std::int64_t line = 0;
    std::size_t i = 0;
    // Each line must show up as a run of 'F' or other not-loaded reports, closed by one 'H' or
    // 'U', in line order. The first break ends the check.
    while (i < sink_.told.size()) {
        ++line;
        const Told& t = sink_.told[i];
        if (t.line != line) {
            lineFault(t.line, "told after line " + std::to_string(line - 1) + ", out of order or twice");
            return;
        }
        Page& pg = lineOf(static_cast<int>(line));
        std::optional<std::string> failed;
        bool notLoaded = false;
        for (; i < sink_.told.size() && sink_.told[i].line == line && sink_.told[i].what != 'H'
               && sink_.told[i].what != 'U';
             ++i) {
            // If several failures are told, the last one's text is kept.
            if (sink_.told[i].what == 'F')
                failed = sink_.told[i].text;
            else
                notLoaded = true;
        }
        if (i == sink_.told.size() || sink_.told[i].line != line) {
            lineFault(line, "reported but never harvested");
            return;
        }
        const Told& end = sink_.told[i++];
        using V = Page::Verdict;
        std::string got;
        bool ok = false;
        if (end.what == 'U') {
            got = "unreadable: " + end.text;
            ok = pg.verdict == V::Unreadable && end.text == pg.reason;
        } else if (failed) {
            got = "failed: " + *failed;
            // A failure counts only if its reason matches, the menu was harvested, and no
            // not-loaded report came with it.
            ok = pg.verdict == V::Failed && *failed == pg.reason && end.links == pg.harvested && !notLoaded;
        } else if (notLoaded) {
            got = "not loaded";
            ok = pg.verdict == V::NotLoaded;
        } else {
            got = "harvested " + std::to_string(end.links.size()) + " links at " + end.text;
            ok = pg.verdict == V::Harvested && end.text == pg.address && end.links == pg.harvested;
        }
        if (!ok)
            lineFault(line, "a page that " + nameOf(pg) + " was " + got);
    }
    if (line != n)
        fault(-1, "the sink heard of " + std::to_string(line) + " lines of " + std::to_string(n));
}

std::string Simulation::nameOf(const Page& pg) const
{
    using V = Page::Verdict;
    // Gives text such as "is 404 (to fail: HTTP 404 Not Found)" for the fault messages of check.
    const std::string k = std::string("is ") + sim::nameOf(pg.kind);
    switch (pg.verdict) {
    case V::Harvested: return k + " (to be harvested with " + std::to_string(pg.harvested.size()) + " links)";
    case V::Unreadable: return k + " (to be unreadable: " + pg.reason + ")";
    case V::NotLoaded: return k + " (to be not loaded)";
    case V::Failed: return k + " (to fail: " + pg.reason + ")";
    }
    return k;
}

void Simulation::lineFault(std::int64_t line, const std::string& what)
{
    // Only lines within lineNotes_ are recorded, since describe indexes it by these lines.
    if (line > 0 && static_cast<std::size_t>(line) < lineNotes_.size())
        faultyLines_.insert(static_cast<int>(line));
    fault(-1, "line " + std::to_string(line) + ": " + what);
}

void Simulation::print(std::ostream& s, const Note& n) const
{
    s << "    t=" << n.at << " slot " << n.slot << " line " << n.line;
    if (n.line > 0)
        s << " (" << sim::nameOf(pages_[static_cast<std::size_t>(n.line - 1)].kind) << ")";
    s << " " << n.what << " " << n.n << "\n";
}

std::string Simulation::describe() const
{
    std::ostringstream s;
    // LT_SEED and jobs are enough to rebuild the same run.
    s << "LT_SEED=" << seed_ << " jobs " << settings_.jobs << ": " << pages_.size() << " lines"
      << (proof_ ? " read both ways" : "") << ", per-site "
      << settings_.perSite << ", delay " << settings_.delayMs << " ms, retries " << settings_.retries
      << ", timeout " << settings_.timeoutMs << " ms, settle " << settings_.settleMs << " ms\n";
    for (std::size_t i = 0; i < faults_.size() && i < 8; ++i)
        s << "  " << faults_[i] << "\n";
    int shown = 0;
    // Shows at most two faulty lines, each with its last 80 notes.
    for (const int line : faultyLines_) {
        if (++shown > 2)
            break;
        const std::vector<Note>& notes = lineNotes_[static_cast<std::size_t>(line)];
        s << "  line " << line << ", its last events:\n";
        for (std::size_t i = notes.size() > 80 ? notes.size() - 80 : 0; i < notes.size(); ++i)
            print(s, notes[i]);
    }
    for (const int slot : faultySlots_) {
        // Slots are shown only when no line is faulty or LT_SLOTS is set. They share the limit of
        // two with the lines.
        if ((!faultyLines_.empty() && !std::getenv("LT_SLOTS")) || ++shown > 2)
            break;
        s << "  slot " << slot << ", its last events:\n";
        for (const Note& n : slots_[static_cast<std::size_t>(slot)].notes)
            print(s, n);
    }
    return s.str();
}

} // namespace lt::test::sim
