// The pool of page slots with the search on top, run against an engine whose
// pages behave by their address, on a clock that jumps from one event or
// alarm to the next. Each seed mixes ordinary pages with every fault a page or
// its renderer can have, and every run is checked against the rules the pool
// promises: every line ends once, in order, as its kind says; no try outlasts
// its bound; a site's limit and delay hold; no two lines share a page.
//
// LT_SEED=n runs only seed n; LT_SEEDS=n runs seeds 1..n (300 by default).
#include "search/LinkFilter.h"
#include "search/MemoryOptions.h"
#include "search/PageLoadPool.h"
#include "search/ParallelSearch.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <deque>
#include <functional>
#include <limits>
#include <map>
#include <queue>
#include <random>
#include <set>
#include <sstream>

using namespace lt;

namespace {

using K = SlotAction::Kind;

// Every random choice of a run is drawn from this one generator, so the same seed and jobs, met by
// the same calls in the same order, give the same run again.
class Dice {
public:
    explicit Dice(std::uint64_t seed) : rng_(seed) {}
    // Both ends are included, and a hi below lo is raised to lo, so range(30, 10) always gives 30
    // rather than failing.
    Ms range(Ms lo, Ms hi) { return std::uniform_int_distribution<Ms>(lo, std::max(lo, hi))(rng_); }
    // The real draw lies in [0, 1), so chance(0) is never true and chance(1) is always true.
    bool chance(double p) { return std::uniform_real_distribution<double>(0, 1)(rng_) < p; }

private:
    std::mt19937_64 rng_;
};

// How a line's page behaves in the engine below; nameOf indexes its names by these values, so this
// order and that table's order must stay the same.
enum class Kind {
    Ordinary,
    Unwatched,      // a document the watch does not reach: read after its load event and the settle
    NeverReady,     // its links keep changing: read at the timeout
    Transient,      // refused `fails` times, then fine
    Refused,        // refused every time
    NoHost,         // a failure that will not pass
    NotFound,       // a 404 with a menu
    ServerError,    // 429, 500, 502 or 503 with a page, `fails` times or always, each with its Retry-After
    Download,       // no document of its own, but a load event
    NeverLoads,     // no document, no load event
    HangAtOnce,     // its script hangs the renderer at once
    HangLater,      // ... once its document is there
    LeftBadly,      // fine, but its renderer hangs, ends or grows when the page is left
    CrashOnce,      // its renderer is killed from outside, once
    CrashAlways,    // it ends its renderer every time
    OverMemory,     // it takes too much memory
    SelfNavigating, // it loads itself again every second
    GoneOnce,       // its document goes away under the first reading
    GoneAlways,     // ... under every reading
    LostProbes,     // it moves to another renderer while loading: looks asked before are lost
};

const char* nameOf(Kind k)
{
    // Indexed by the Kind value: twenty names for the twenty kinds, in the enum's order.
    static const char* const names[] = {"ordinary",    "unwatched",    "never ready",  "transient",  "refused",
                                        "no host",     "404",          "server error", "download",   "never loads",
                                        "hangs at once", "hangs later", "left badly",  "crash once", "crash always",
                                        "over memory", "self-navigating", "gone once", "gone always", "lost probes"};
    return names[static_cast<int>(k)];
}

// What one failure's page gives when its Retry-After is asked. With answers false no answer ever
// comes, so the pool must stop waiting by itself; with answers true but no seconds, an answer
// comes that has no readable value.
struct RetryAfter {
    bool answers = true;
    std::optional<std::int64_t> seconds;
};

// A line of the list: how its page behaves, and what the search must make of it.
struct Page {
    Kind kind = Kind::Ordinary;
    std::string address;
    std::string site; // as the engine groups its servers
    std::vector<std::string> links;
    std::vector<std::string> menu; // of its error page
    // After the start of a try.
    Ms commit = 0, ready = 0, loadEvent = 0, fault = 0, failAfter = 0;
    int fails = 0;  // failing tries before one loads; -1: all
    int status = 0;
    bool statusWhileRead = false; // its status comes while its error page is read
    std::vector<RetryAfter> retryAfter; // per failure
    int endsWhileAsked = 0;             // its renderer ends while this failure's Retry-After is asked
    int leftBadly = 0;                  // 0: hangs, 1: ends, 2: too much memory

    // The ending the sink must give this line; expectOf sets it together with reason and
    // harvested, and check compares the sink's reports against them.
    enum class Verdict { Harvested, Empty, Unreadable, NotLoaded, Failed };
    Verdict verdict = Verdict::Harvested;
    std::string reason;
    // The links the ending must carry: the page's links when harvested, its menu when it fails
    // with an error page.
    std::vector<std::string> harvested;
};

// Gives nothing for zero or fewer retries, " (after 1 retry)" for one and " (after 3 retries)" for
// three, matching the text the search adds to its reasons.
std::string retriesText(int n)
{
    if (n <= 0)
        return {};
    return " (after " + std::to_string(n) + (n == 1 ? " retry)" : " retries)");
}

// Works out, from the kind and the run's settings alone, what the search must report for the line.
// It must run after the per-kind fields (fails, status, retryAfter) are drawn.
void expectOf(Page& p, const ParallelSettings& s)
{
    using V = Page::Verdict;
    const auto harvest = [&p] {
        p.verdict = V::Harvested;
        p.harvested = p.links;
    };
    switch (p.kind) {
    case Kind::Transient:
    case Kind::Refused:
        // A page refused `fails` times loads on try fails+1, which exists only if fails <=
        // retries; e.g. fails 2 with retries 1 would need a third try, so it ends "connection
        // refused (after 1 retry)". Refused has fails -1 and so is always unreadable.
        if (p.fails >= 0 && p.fails <= s.retries) {
            harvest();
        } else {
            p.verdict = V::Unreadable;
            p.reason = "connection refused" + retriesText(s.retries);
        }
        return;
    case Kind::NoHost:
        p.verdict = V::Unreadable;
        p.reason = "host not found";
        return;
    case Kind::NotFound:
        p.verdict = V::Failed;
        p.reason = "HTTP 404 Not Found";
        p.harvested = p.menu;
        return;
    // Walks the tries in turn. Try i loads once i passes fails; a failure with no retries left
    // ends the line with i-1 retries; and an answered 429 or 503 Retry-After above the bound ends
    // it at once. E.g. fails 2 with retries 3: tries 1 and 2 fail and try 3 harvests. fails -1
    // with retries 1: try 1 fails, try 2 fails past the retries, and the line ends "... (after 1
    // retry)".
    case Kind::ServerError: {
        const std::string words = httpStatusFailure(p.status).words;
        for (int i = 1;; ++i) {
            if (p.fails >= 0 && i > p.fails) {
                harvest();
                return;
            }
            p.verdict = V::Failed;
            p.harvested = p.menu;
            if (i > s.retries) {
                p.reason = words + retriesText(i - 1);
                return;
            }
            // retryAfter holds retries+1 entries, and this is reached only with i <= retries, so
            // the index stays inside it.
            const RetryAfter& ra = p.retryAfter.at(static_cast<std::size_t>(i - 1));
            if ((p.status == 429 || p.status == 503) && ra.answers && RetryPolicy::tooLong(ra.seconds)) {
                p.reason = words + " (Retry-After " + std::to_string(*ra.seconds) + " seconds, longer than 120 seconds)"
                    + retriesText(i - 1);
                return;
            }
        }
    }
    // Every path of the loop above returns, so ServerError never falls through into this case.
    case Kind::Download:
        p.verdict = V::Empty;
        return;
    case Kind::NeverLoads:
    case Kind::GoneAlways:
        p.verdict = V::NotLoaded;
        return;
    case Kind::HangAtOnce:
    case Kind::HangLater:
        p.verdict = V::Unreadable;
        // A hung renderer answers no look or reading, so the search can only give up after its
        // wait for links.
        p.reason = noAnswerWithin(s.linkWaitMs());
        return;
    case Kind::CrashAlways:
        p.verdict = V::Unreadable;
        p.reason = kRendererEnded;
        return;
    case Kind::OverMemory:
        p.verdict = V::Unreadable;
        p.reason = tooMuchMemory(s.pageMemoryMiB);
        return;
    // Ordinary, unwatched, never ready, left badly, crash once, self-navigating, gone once and
    // lost probes all end with their own links in the end.
    default:
        harvest();
        return;
    }
}

// What the sink was told, in the order it was told.
struct Told {
    // The first letter of the sink call that made this entry; check reads H and U as a line's
    // ending and F and N as reports that come before it.
    char what; // H harvested, U unreadable, N not loaded, F failed
    std::int64_t line;
    std::string text; // location, or the reason
    std::vector<std::string> links;
};

// Keeps every call the search makes, in order, for check to walk. endedAt reads the simulation's
// clock through the pointer the constructor sets.
struct Sink : ParallelSearchSink {
    std::vector<Told> told;
    int ends = 0;
    Ms endedAt = -1;
    const Ms* clock = nullptr;
    void pageHarvested(std::int64_t line, const std::string& location, const std::vector<std::string>& accepted,
                       const std::vector<std::string>&) override
    {
        // Only the accepted links are kept; the last list is not looked at.
        told.push_back({'H', line, location, accepted});
    }
    void pageUnreadable(std::int64_t line, const std::string&, const std::string& error) override
    {
        told.push_back({'U', line, error, {}});
    }
    void pageNotLoaded(std::int64_t line, const std::string&) override { told.push_back({'N', line, {}, {}}); }
    void pageFailed(std::int64_t line, const std::string&, const std::string& why) override
    {
        told.push_back({'F', line, why, {}});
    }
    void searchEnded() override
    {
        ++ends;
        endedAt = *clock;
    }
};

// One engine event, kept for the traces that describe prints when a run breaks a rule.
struct Note {
    Ms at;
    int slot;
    int line;
    const char* what;
    std::int64_t n;
};

// The engine's page of one slot.
struct SlotPage {
    enum class Renderer { Alive, Hung, Dead };
    // A counter that goes up with every new renderer; callbacks keep the value they were scheduled
    // under and do nothing once it has changed.
    std::uint64_t renderer = 1; // which one: a new one after an end
    Renderer state = Renderer::Alive;
    // Checked by navigate: a line may load only on a blank page or a new renderer, never on top of
    // another line's page.
    bool clean = true; // blank, or a new renderer: a line may load
    int line = 0;      // the line it shows or shows last
    // Raised by every navigation, blank page and new page; callbacks scheduled through onNav run
    // only while it is unchanged.
    std::uint64_t nav = 0; // a navigation of a line, a blank page or a new page
    bool leaving = false;
    bool committed = false; // the line's document (or its error page) shows
    bool errorPage = false;
    bool fresh = false; // a new page: nothing of a line's document left
    // Raised with every document, blank page and renderer move; a reading whose document changed
    // before it was answered comes back Gone.
    std::uint64_t doc = 0;  // changes with every document shown
    Ms docReadyAt = 0;
    // Stop raises this, so the commits and load events schedule made under the old value are
    // dropped; failures scheduled for the try still come.
    std::uint64_t commitEpoch = 0; // Stop drops the commits on the way
    std::uint64_t probeEpoch = 0;  // a change of renderer loses the looks asked
    // When the error page's status is due; read holds its answer until just after it, so the
    // status is told before the reading.
    std::optional<Ms> statusAt;    // when its error page's status is told
    bool statusTold = false;
    bool goneDone = false;
    // A try runs from navigate until closeAttempt; while it is open the line counts against its
    // site's open loads.
    bool attemptOpen = false;
    Ms attemptStart = 0;
    std::string attemptSite;
    std::deque<Note> notes;
};

// Far beyond any time a run reaches, so a document ready "at" it never turns quiet.
constexpr Ms kNever = std::numeric_limits<Ms>::max() / 4;

struct Run {
    std::uint64_t seed;
    int jobs;
};

// Plays both the engine and the clock for one pool and one search over one seed's list, and checks
// the pool's rules as its actions arrive.
class Simulation : public SlotEngine, public PoolClock {
public:
    // endWhileAsked: renderers of 429 and 503 pages may end while their
    // Retry-After is asked.
    Simulation(std::uint64_t seed, int jobs, bool endWhileAsked = false)
        : seed_(seed), dice_(seed * 7919 + static_cast<std::uint64_t>(jobs)), endWhileAsked_(endWhileAsked)
    {
        // The settings come first: makeList draws its times from the timeout, settle and retries.
        settings_.jobs = jobs;
        // Dice draws happen in a fixed order (settings, list, then the run), so reordering any of
        // them changes the run of every seed.
        makeSettings();
        makeList();
        slots_.resize(static_cast<std::size_t>(jobs));
        sink_.clock = &now_;
        pool_ = std::make_unique<PageLoadPool>(settings_, *this, *this);
        // The search pulls addresses one at a time and in list order through next_, and returns
        // nullopt once the list is used up.
        search_ = std::make_unique<ParallelSearch>(
            [this]() -> std::optional<std::string> {
                if (next_ >= pages_.size())
                    return std::nullopt;
                return pages_[next_++].address;
            },
            *pool_, filter_, sink_);
        // Outcomes pass through done, so that each try is closed and checked before the search
        // hears of it.
        pool_->setDoneHandler([this](int slot, PageOutcome outcome) { done(slot, std::move(outcome)); });
    }

    // Runs to the end; an empty text when every rule held.
    std::string run()
    {
        search_->start(0);
        // A step limit that grows with the list, so that a pool that keeps acting without end
        // shows up as a fault instead of a hang.
        const std::size_t cap = 6000 * pages_.size() + 100000;
        std::size_t steps = 0;
        for (;;) {
            if (++steps > cap) {
                fault(-1, "runs away: " + std::to_string(steps) + " steps");
                break;
            }
            const bool event = !queue_.empty();
            // An alarm due at the same time as the next event goes first. now_ only moves forward,
            // so an alarm set in the past fires at the current time.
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
            // Any line held in a slot must keep an alarm set, or a page that never answers would
            // stall the run with nothing left to wake the pool.
            if (pool_->busy() > 0 && !alarm_)
                fault(-1, "no alarm while " + std::to_string(pool_->busy()) + " lines are in the slots");
            // More than 20 faults is enough to describe; going on would only bury the first ones.
            if (faults_.size() > 20)
                break;
        }
        check();
        return faults_.empty() ? std::string() : describe();
    }

    std::size_t lines() const { return pages_.size(); }

    // PoolClock
    Ms now() const override { return now_; }
    // Only the latest alarm is kept, and nullopt clears it.
    void wakeAt(std::optional<Ms> at) override { alarm_ = at; }

    // SlotEngine
    void act(int slot, const SlotAction& a) override
    {
        SlotPage& p = page(slot);
        switch (a.kind) {
        case K::Navigate:
            navigate(slot, a.address);
            break;
        case K::Probe:
            note(slot, "probe asked", static_cast<std::int64_t>(a.ticket));
            probe(slot, a.ticket);
            break;
        case K::Read:
            note(slot, "read asked", static_cast<std::int64_t>(a.ticket));
            read(slot, a.ticket);
            break;
        case K::Stop:
            note(slot, "stop", 0);
            // Stop only drops the commits and load events still on their way; the page itself
            // stays as it is.
            ++p.commitEpoch;
            break;
        case K::AskRetryAfter:
            note(slot, "Retry-After asked", static_cast<std::int64_t>(a.ticket));
            askRetryAfter(slot, a.ticket);
            break;
        case K::ShowBlank:
            note(slot, "blank asked", static_cast<std::int64_t>(a.ticket));
            // Leaving the page, ending its renderer or replacing the page each end the open try
            // first, so its time is measured and its site's open count goes back down.
            closeAttempt(slot);
            showBlank(slot, a.ticket);
            break;
        case K::EndRenderer:
            note(slot, "end renderer", static_cast<std::int64_t>(p.renderer));
            closeAttempt(slot);
            endRenderer(slot);
            break;
        // A new page after an end that was never told. It is fresh, so a LeftBadly line's fault
        // does not strike again when this page is left.
        case K::ReplacePage:
            note(slot, "replace page", static_cast<std::int64_t>(p.renderer));
            closeAttempt(slot);
            if (p.state != SlotPage::Renderer::Dead)
                fault(slot, "a page replaced whose renderer was not ended");
            ++p.renderer;
            p.state = SlotPage::Renderer::Alive;
            p.fresh = true;
            p.clean = true;
            ++p.nav;
            p.leaving = false;
            p.committed = false;
            break;
        }
    }

private:
    struct Event {
        Ms at;
        std::uint64_t order;
        std::function<void()> fire;
    };
    // Makes the queue a min-heap: the earliest time is on top, and among events at the same time,
    // the one scheduled first fires first.
    struct Later {
        bool operator()(const Event& a, const Event& b) const
        {
            return a.at != b.at ? a.at > b.at : a.order > b.order;
        }
    };

    SlotPage& page(int slot) { return slots_[static_cast<std::size_t>(slot)]; }
    // Lines are numbered from 1, so line n is pages_[n-1].
    Page& lineOf(int line) { return pages_[static_cast<std::size_t>(line - 1)]; }

    void at(Ms t, std::function<void()> f) { queue_.push(Event{t, ++order_, std::move(f)}); }

    // The slot keeps its last 60 notes, and the line keeps all of its own; before the slot has
    // shown any line, only the slot keeps them.
    void note(int slot, const char* what, std::int64_t n)
    {
        SlotPage& p = page(slot);
        const Note note{now_, slot, p.line, what, n};
        p.notes.push_back(note);
        if (p.notes.size() > 60)
            p.notes.pop_front();
        if (p.line > 0)
            lineNotes_[static_cast<std::size_t>(p.line)].push_back(note);
    }

    // A slot of -1 marks a fault of the whole run. Otherwise the slot, and the line it shows, are
    // marked for describe to trace.
    void fault(int slot, const std::string& what)
    {
        std::ostringstream s;
        s << "t=" << now_ << (slot >= 0 ? " slot " + std::to_string(slot) : std::string()) << ": " << what;
        faults_.push_back(s.str());
        if (slot >= 0) {
            faultySlots_.insert(slot);
            if (page(slot).line > 0)
                faultyLines_.insert(page(slot).line);
        }
    }

    // ---- the run's settings and list ----

    void makeSettings()
    {
        // perSite is 0 half the time, else 1 up to jobs (80%) or up to 32. The delay draw d in
        // 0..99 gives 0 ms half the time, up to 1 s 35%, up to 10 s 10% and up to an hour 5%.
        const int jobs = settings_.jobs;
        settings_.perSite = dice_.chance(0.5) ? 0 : static_cast<int>(dice_.range(1, dice_.chance(0.8) ? jobs : 32));
        const Ms d = dice_.range(0, 99);
        settings_.delayMs = static_cast<int>(d < 50 ? 0 : d < 85 ? dice_.range(1, 1000) : d < 95 ? dice_.range(1000, 10000)
                                                                                                 : dice_.range(10000, 3600000));
        // Retries are 0 to 3 60% of the time, else 4 up to the most allowed.
        settings_.retries = static_cast<int>(dice_.chance(0.6) ? dice_.range(0, 3) : dice_.range(4, ParallelSettings::kMaxRetries));
        const Ms t = dice_.range(0, 99);
        // Timeout in whole seconds: 1 to 5 half the time, 6 to 30 40%, 31 to 60 10%.
        settings_.timeoutMs = static_cast<int>(1000 * (t < 50 ? dice_.range(1, 5) : t < 90 ? dice_.range(6, 30) : dice_.range(31, 60)));
        const Ms settle = dice_.range(0, 99);
        // The default settle 65% of the time, none 5%, else 0 to the lesser of 1 s and a quarter
        // of the timeout; this is why the timeout is drawn before it.
        settings_.settleMs = settle < 65 ? ParallelSettings::kDefaultSettleMs
            : settle < 70                ? 0
                                         : static_cast<int>(dice_.range(0, std::min(1000, settings_.timeoutMs / 4)));
        settings_.pageMemoryMiB = static_cast<int>(dice_.range(ParallelSettings::kMinPageMemoryMiB, ParallelSettings::kMaxPageMemoryMiB));
    }

    // Draws a kind with odds in proportion to its weight. The weights add to 190, so Ordinary
    // comes about 53% of the time. E.g. r = 105 passes Ordinary (leaving 5), and 5 < 8 picks
    // Unwatched.
    Kind drawKind()
    {
        // Half ordinary, the rest spread over the faults.
        static const std::pair<Kind, int> weights[] = {
            {Kind::Ordinary, 100},      {Kind::Unwatched, 8},     {Kind::NeverReady, 6},  {Kind::Transient, 8},
            {Kind::Refused, 4},         {Kind::NoHost, 3},        {Kind::NotFound, 4},    {Kind::ServerError, 12},
            {Kind::Download, 4},        {Kind::NeverLoads, 2},    {Kind::HangAtOnce, 2},  {Kind::HangLater, 3},
            {Kind::LeftBadly, 6},       {Kind::CrashOnce, 5},     {Kind::CrashAlways, 3}, {Kind::OverMemory, 3},
            {Kind::SelfNavigating, 5},  {Kind::GoneOnce, 5},      {Kind::GoneAlways, 2},  {Kind::LostProbes, 5},
        };
        int total = 0;
        for (const auto& w : weights)
            total += w.second;
        Ms r = dice_.range(0, total - 1);
        for (const auto& w : weights) {
            if (r < w.second)
                return w.first;
            r -= w.second;
        }
        // r is always below the total, so the loop returns for every draw.
        return Kind::Ordinary;
    }

    // The host as a line may spell it: any case, a port, a login.
    std::string spelled(const std::string& host)
    {
        std::string h = host;
        if (dice_.chance(0.3))
            for (char& c : h)
                if (dice_.chance(0.5))
                    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        std::string a = dice_.chance(0.2) ? "HTTPS://" : dice_.chance(0.5) ? "https://" : "http://";
        if (dice_.chance(0.1))
            a += "user:pw@";
        a += h;
        if (dice_.chance(0.15))
            a += ":" + std::to_string(dice_.range(1, 65535));
        return a;
    }

    // Builds 50 to 200 lines over 1 to 6 sites, each with its timings, its fault and its verdict.
    void makeList()
    {
        const Ms n = dice_.range(50, 200);
        const Ms sites = dice_.range(1, 6);
        const Ms T = settings_.timeoutMs;
        pages_.resize(static_cast<std::size_t>(n));
        for (Ms i = 1; i <= n; ++i) {
            Page& p = pages_[static_cast<std::size_t>(i - 1)];
            p.kind = drawKind();
            const std::string number = std::to_string(i);
            // One line in twenty is a file address with no site, so no site limit or delay applies
            // to it.
            if (dice_.chance(0.05)) {
                p.address = "file:///pages/" + number + ".html";
            } else {
                p.site = "s" + std::to_string(dice_.range(1, sites)) + ".example";
                // Every address ends in the line's own number, so no two lines share an address,
                // and byAddress_ maps each one back to its line.
                p.address = spelled(p.site) + "/p" + number;
            }
            // Zero to six links; a harvested line may carry none.
            const Ms count = dice_.range(0, 6);
            for (Ms k = 0; k < count; ++k)
                p.links.push_back("http://links.example/" + number + "/" + std::to_string(k));
            p.menu = {"http://links.example/menu/" + number};
            // A document that is there well before the timeout, and ready
            // 50 to 3000 ms after the start.
            const bool errorPage = p.kind == Kind::NotFound || p.kind == Kind::ServerError;
            // An error page's status comes 0 to 400 ms after it shows.
            p.commit = dice_.range(30, errorPage ? std::max<Ms>(30, std::min<Ms>(2000, T - 800))
                                                 : std::min<Ms>(2000, T - 400));
            // ready lies 20 ms or more after the commit and at most 3000 ms after the start; e.g.
            // commit 500 gives ready in 520..3000.
            p.ready = p.commit + dice_.range(20, std::max<Ms>(20, 3000 - p.commit));
            p.loadEvent = p.ready;
            switch (p.kind) {
            case Kind::Transient:
                p.fails = static_cast<int>(dice_.range(1, 3));
                // Network failures are told 30 ms to the timeout less 300 ms after the start.
                p.failAfter = dice_.range(30, T - 300);
                break;
            case Kind::Refused:
                p.fails = -1;
                p.failAfter = dice_.range(30, T - 300);
                break;
            case Kind::NoHost:
                p.fails = -1;
                p.failAfter = dice_.range(30, T - 300);
                break;
            case Kind::NotFound:
            case Kind::ServerError: {
                // 503 is listed twice, so it is drawn two times in five.
                static const int statuses[] = {429, 503, 503, 500, 502};
                p.status = p.kind == Kind::NotFound ? 404 : statuses[dice_.range(0, 4)];
                // A 404 always fails; a server error fails always 40% of the time, else on its
                // first 1 to 3 tries.
                p.fails = p.kind == Kind::NotFound || dice_.chance(0.4) ? -1 : static_cast<int>(dice_.range(1, 3));
                p.failAfter = dice_.range(0, 400);
                p.statusWhileRead = dice_.chance(0.3);
                // One answer for each possible try (retries + 1): 15% give no answer, 20% give no
                // value, 50% give 0 to 5 s, 8% give up to the bound, and 7% go past it.
                for (int k = 0; k <= settings_.retries; ++k) {
                    RetryAfter ra;
                    const Ms r = dice_.range(0, 99);
                    if (r < 15)
                        ra.answers = false;
                    else if (r < 35)
                        ra.seconds = std::nullopt; // none, or unreadable
                    else if (r < 85)
                        ra.seconds = dice_.range(0, 5);
                    else if (r < 93)
                        ra.seconds = dice_.range(6, RetryPolicy::kMaxRetryAfterSeconds);
                    else
                        ra.seconds = dice_.range(RetryPolicy::kMaxRetryAfterSeconds + 1, 100000);
                    p.retryAfter.push_back(ra);
                }
                // Picks one failure, within both the retries and the failing tries, at which
                // asking for the Retry-After ends the renderer. That failure's answers is set to
                // false, so neither expectOf nor fail uses a value for it, and the pause is the
                // pool's own.
                if (endWhileAsked_ && (p.status == 429 || p.status == 503) && settings_.retries > 0
                    && dice_.chance(0.5)) {
                    p.endsWhileAsked = static_cast<int>(dice_.range(1, p.fails < 0 ? settings_.retries
                                                                                    : std::min(settings_.retries, p.fails)));
                    p.retryAfter[static_cast<std::size_t>(p.endsWhileAsked - 1)].answers = false;
                }
                break;
            }
            case Kind::Download:
                // Its load event comes early enough for the settle and a margin to pass before the
                // timeout.
                p.loadEvent = dice_.range(30, std::max<Ms>(30, T - settings_.settleMs - 600));
                break;
            case Kind::HangAtOnce:
                p.fault = dice_.range(0, 50);
                break;
            case Kind::HangLater:
                // Between its commit and just before it is ready, and before the timeout less 400
                // ms.
                p.fault = dice_.range(p.commit, std::min(p.ready - 1, T - 400));
                break;
            case Kind::CrashOnce:
            case Kind::CrashAlways:
                // The renderer dies before the document is ready, so a reading can never come in
                // first.
                p.fault = dice_.range(10, std::min(p.ready - 1, T - 400));
                break;
            case Kind::OverMemory:
                p.fault = dice_.range(50, T - 400);
                break;
            case Kind::LeftBadly:
                p.leftBadly = static_cast<int>(dice_.range(0, 2));
                break;
            default:
                break;
            }
            // Only after every field above is drawn, since expectOf reads fails, status and
            // retryAfter.
            expectOf(p, settings_);
            byAddress_[p.address] = static_cast<int>(i);
        }
        // Per-line tables are indexed by line number, so each has one more entry than there are
        // lines, and entry 0 is unused.
        lineNotes_.resize(pages_.size() + 1);
        tries_.assign(pages_.size() + 1, 0);
        failures_.assign(pages_.size() + 1, 0);
        firstStart_.assign(pages_.size() + 1, -1);
        notBefore_.assign(pages_.size() + 1, -1);
    }

    // ---- the engine ----

    bool alive(int slot, std::uint64_t renderer)
    {
        const SlotPage& p = page(slot);
        return p.renderer == renderer && p.state == SlotPage::Renderer::Alive;
    }
    // Runs f after `after` ms while the slot still shows that navigation.
    void onNav(int slot, Ms after, std::function<void()> f)
    {
        const SlotPage& p = page(slot);
        const std::uint64_t nav = p.nav, renderer = p.renderer;
        at(now_ + after, [this, slot, nav, renderer, f = std::move(f)] {
            if (page(slot).nav == nav && alive(slot, renderer))
                f();
        });
    }
    // An answer may come once more, later.
    void again(int slot, std::uint64_t renderer, std::function<void()> f)
    {
        if (!dice_.chance(0.05))
            return;
        at(now_ + dice_.range(1, 3000), [this, slot, renderer, f = std::move(f)] {
            if (alive(slot, renderer)) {
                note(slot, "stale answer", 0);
                f();
            }
        });
    }

    // Checks a new try against the pool's rules (a known address, a clean page, no open try, the
    // attempt limit, the line's pause, the site's limit and its delay), then opens the try and
    // plans its page.
    void navigate(int slot, const std::string& address)
    {
        SlotPage& p = page(slot);
        const auto it = byAddress_.find(address);
        if (it == byAddress_.end()) {
            fault(slot, "navigates to an address of no line: " + address);
            return;
        }
        const int line = it->second;
        if (!p.clean)
            fault(slot, "line " + std::to_string(line) + " loads on the page of line " + std::to_string(p.line));
        if (p.attemptOpen)
            fault(slot, "a new try while one is open");
        p.line = line;
        p.fresh = false;
        note(slot, "navigate", ++tries_[static_cast<std::size_t>(line)]);
        if (tries_[static_cast<std::size_t>(line)] > settings_.mostAttempts())
            fault(slot, "line " + std::to_string(line) + " tried more than " + std::to_string(settings_.mostAttempts()) + " times");
        // The pause is checked only once, at the first navigation after the failure that set it,
        // and then cleared.
        if (Ms& pause = notBefore_[static_cast<std::size_t>(line)]; pause >= 0) {
            if (now_ < pause)
                fault(slot, "line " + std::to_string(line) + " loads again " + std::to_string(pause - now_)
                                + " ms before its pause ends");
            pause = -1;
        }
        // The first start is kept for the line's overall time bound, which done checks.
        if (firstStart_[static_cast<std::size_t>(line)] < 0)
            firstStart_[static_cast<std::size_t>(line)] = now_;
        Page& pg = lineOf(line);
        if (!pg.site.empty()) {
            int& open = siteOpen_[pg.site];
            if (open >= settings_.sitePages())
                fault(slot, pg.site + " has " + std::to_string(open) + " loads already");
            const auto last = lastStart_.find(pg.site);
            if (last != lastStart_.end() && now_ - last->second < settings_.delayMs)
                fault(slot, pg.site + " starts " + std::to_string(now_ - last->second) + " ms after its last start");
            lastStart_[pg.site] = now_;
            ++open;
        }
        p.attemptOpen = true;
        p.attemptStart = now_;
        p.attemptSite = pg.site;
        // A page whose renderer hung or died gets a new renderer from the navigation itself.
        if (p.state != SlotPage::Renderer::Alive) {
            ++p.renderer; // the navigation brings a new one
            p.state = SlotPage::Renderer::Alive;
        }
        p.clean = false;
        ++p.nav;
        p.leaving = false;
        p.committed = false;
        p.errorPage = false;
        p.statusAt.reset();
        p.statusTold = false;
        p.goneDone = false;
        schedule(slot, pg, tries_[static_cast<std::size_t>(line)]);
    }

    // Plans the events of this try of the line from its kind, using attempt to tell the first try
    // from later ones.
    void schedule(int slot, const Page& pg, int attempt)
    {
        SlotPage& p = page(slot);
        const int line = p.line;
        const std::uint64_t epoch = p.commitEpoch;
        const auto commitAt = [&](Ms after, Ms readyIn, bool error) {
            onNav(slot, after, [this, slot, epoch, readyIn, error] {
                if (page(slot).commitEpoch == epoch)
                    commit(slot, readyIn, error);
            });
        };
        const auto loadEventAt = [&](Ms after) {
            onNav(slot, after, [this, slot, epoch] {
                if (page(slot).commitEpoch == epoch) {
                    note(slot, "load event", 0);
                    pool_->documentLoaded(slot);
                }
            });
        };
        // A line with fails -1 fails on every try; otherwise a try fails while fewer than fails
        // failures have come. E.g. fails 2 fails tries 1 and 2 and loads on try 3.
        const bool failing = pg.fails < 0 || failures_[static_cast<std::size_t>(line)] < pg.fails;
        switch (pg.kind) {
        case Kind::Transient:
        case Kind::Refused:
        case Kind::NoHost:
            if (failing) {
                // pg refers into pages_, which is not resized after makeList, so the reference
                // stays good for the whole run.
                onNav(slot, pg.failAfter, [this, slot, &pg] {
                    fail(slot, pg.kind == Kind::NoHost ? networkFailure(-105, "") : networkFailure(-102, ""));
                });
                return;
            }
            break;
        case Kind::NotFound:
        case Kind::ServerError:
            if (failing) {
                // A failing error page shows within 300 ms of being ready and gets no load event;
                // its end comes by its status.
                commitAt(pg.commit, dice_.range(0, 300), true);
                if (!pg.statusWhileRead) {
                    p.statusAt = now_ + pg.commit + pg.failAfter;
                    onNav(slot, pg.commit + pg.failAfter, [this, slot, &pg] { tellStatus(slot, pg); });
                }
                return;
            }
            break;
        // A download has no document to commit; its only sign is the load event, so a reading
        // finds nothing and the line is harvested with nothing.
        case Kind::Download:
            loadEventAt(pg.loadEvent);
            return;
        case Kind::NeverLoads:
            return;
        case Kind::HangAtOnce:
        case Kind::HangLater:
            // Once hung, the renderer answers no look, reading or blank page; only the pool's own
            // timing can end the try.
            onNav(slot, pg.fault, [this, slot] {
                note(slot, "renderer hangs", 0);
                page(slot).state = SlotPage::Renderer::Hung;
            });
            break;
        case Kind::CrashOnce:
        case Kind::CrashAlways:
            // CrashOnce dies on its first try only, so the retry loads.
            if (pg.kind == Kind::CrashAlways || attempt == 1)
                onNav(slot, pg.fault, [this, slot] { crash(slot); });
            break;
        case Kind::OverMemory:
            onNav(slot, pg.fault, [this, slot] {
                note(slot, "over memory", 0);
                pool_->overMemory(slot);
            });
            break;
        case Kind::SelfNavigating:
            // One second after its commit the page moves on, and then again every second.
            onNav(slot, pg.commit + 1000, [this, slot] { moveOn(slot); });
            break;
        case Kind::LostProbes:
            for (int k = 0; k < 2; ++k)
                // Well before the timeout: two at its reading would leave
                // nothing to read, as they should.
                onNav(slot, dice_.range(50, std::min<Ms>(pg.ready, settings_.timeoutMs - 600)), [this, slot] {
                    note(slot, "moves to another renderer", 0);
                    SlotPage& q = page(slot);
                    ++q.probeEpoch;
                    ++q.doc;
                    pool_->documentChanged(slot);
                });
            break;
        default:
            break;
        }
        // Hangs, crashes, memory faults, self-navigation and lost probes still commit and fire a
        // load event unless their fault stops them first.
        commitAt(pg.commit, pg.ready - pg.commit, false);
        loadEventAt(pg.loadEvent);
    }

    void commit(int slot, Ms readyIn, bool error)
    {
        SlotPage& p = page(slot);
        const Kind k = lineOf(p.line).kind;
        p.committed = true;
        p.errorPage = error;
        ++p.doc;
        // A never-ready or over-memory document never turns quiet, so each look finds an open
        // request.
        p.docReadyAt = k == Kind::NeverReady || k == Kind::OverMemory ? kNever : now_ + readyIn;
        note(slot, error ? "error page shows" : "document shows", static_cast<std::int64_t>(p.doc));
        pool_->documentChanged(slot);
    }

    void moveOn(int slot)
    {
        SlotPage& p = page(slot);
        note(slot, "moves on", 0);
        pool_->movedOn(slot);
        const std::uint64_t epoch = p.commitEpoch;
        onNav(slot, dice_.range(10, 100), [this, slot, epoch] {
            if (page(slot).commitEpoch != epoch)
                return;
            commit(slot, dice_.range(20, 500), false);
            pool_->documentLoaded(slot);
        });
        onNav(slot, 1000, [this, slot] { moveOn(slot); });
    }

    // Counts the failure and works out the pause the line must keep before its next navigation,
    // which navigate checks. It is set before the pool hears of the failure, so a navigation the
    // pool makes from inside loadFailed is checked against it too.
    void fail(int slot, const LoadFailure& failure)
    {
        SlotPage& p = page(slot);
        const std::size_t line = static_cast<std::size_t>(p.line);
        const int failures = ++failures_[line];
        note(slot, "load failed", failures);
        // Should it load again, not before its pause: the Retry-After its
        // page answers (within the bound), else its own.
        std::optional<std::int64_t> asked;
        const Page& pg = lineOf(p.line);
        // Only a 429 or 503 with a page takes the page's Retry-After, and only if it answers
        // within the bound; any other failure uses the policy's own pause.
        if (failure.hasDocument() && (failure.code == 429 || failure.code == 503)
            && static_cast<std::size_t>(failures) <= pg.retryAfter.size()) {
            const RetryAfter& ra = pg.retryAfter[static_cast<std::size_t>(failures - 1)];
            if (ra.answers && !RetryPolicy::tooLong(ra.seconds))
                asked = ra.seconds;
        }
        notBefore_[line] = now_ + RetryPolicy(settings_.retries).pauseMs(failures, asked);
        pool_->loadFailed(slot, failure);
    }

    void tellStatus(int slot, const Page& pg)
    {
        // Marked as told, so a later reading of the error page does not tell the status again.
        page(slot).statusTold = true;
        fail(slot, httpStatusFailure(pg.status));
    }

    void crash(int slot)
    {
        // The renderer is dead at once, so no further answer comes from it; its end is told 0 to
        // 100 ms later, unless the page got a new renderer first.
        SlotPage& p = page(slot);
        note(slot, "renderer crashes", static_cast<std::int64_t>(p.renderer));
        p.state = SlotPage::Renderer::Dead;
        const std::uint64_t renderer = p.renderer;
        at(now_ + dice_.range(0, 100), [this, slot, renderer] {
            if (page(slot).renderer == renderer)
                rendererEnded(slot);
        });
    }

    // The engine replaces a dead renderer with a new blank page; the open try is closed before the
    // pool hears of the end.
    void rendererEnded(int slot)
    {
        SlotPage& p = page(slot);
        note(slot, "renderer ended", static_cast<std::int64_t>(p.renderer));
        // The engine gives the slot a new page, whose renderer comes with
        // its first navigation.
        ++p.renderer;
        p.state = SlotPage::Renderer::Alive;
        p.fresh = true;
        ++p.nav;
        p.leaving = false;
        p.clean = true;
        p.committed = false;
        closeAttempt(slot);
        pool_->rendererEnded(slot);
    }

    // What a look would find right now. It finds nothing before the document shows or while the
    // page is being left. The quiet time counts from when the page was ready, plus the settle:
    // ready at 1000 ms with a settle of 500 ms, a look at 1200 ms finds 700 ms of quiet.
    ProbeAnswer lookNow(int slot)
    {
        const SlotPage& p = page(slot);
        ProbeAnswer a;
        if (!p.committed || p.leaving)
            return a;
        // An error page is always watched, even on an Unwatched line.
        if (lineOf(p.line).kind == Kind::Unwatched && !p.errorPage) {
            a.document = ProbeDocument::Unwatched;
            return a;
        }
        a.document = ProbeDocument::Watched;
        a.probe.parsed = true;
        if (now_ >= p.docReadyAt) {
            a.probe.quietMs = static_cast<double>(now_ - p.docReadyAt + settings_.settleMs);
        } else {
            // Its scripts still ask for data (a ticker asks anew each time),
            // which holds it even with no settle.
            a.probe.open.push_back({"http://data.example/" + std::to_string(p.line), 10, false});
        }
        return a;
    }

    void probe(int slot, std::uint64_t ticket)
    {
        SlotPage& p = page(slot);
        // A hung or dead renderer gives no answer, so the pool must time the look out.
        if (p.state != SlotPage::Renderer::Alive)
            return;
        const std::uint64_t renderer = p.renderer, epoch = p.probeEpoch;
        at(now_ + dice_.range(1, 200), [this, slot, ticket, renderer, epoch] {
            if (!alive(slot, renderer))
                return;
            // After a renderer move, half of the looks asked before it are lost.
            if (page(slot).probeEpoch != epoch && dice_.chance(0.5))
                return; // lost with the renderer it was asked of
            const ProbeAnswer a = lookNow(slot);
            note(slot, "probed", static_cast<std::int64_t>(ticket));
            pool_->probed(slot, ticket, a);
            again(slot, renderer, [this, slot, ticket, a] { pool_->probed(slot, ticket, a); });
        });
    }

    void read(int slot, std::uint64_t ticket)
    {
        SlotPage& p = page(slot);
        if (p.state != SlotPage::Renderer::Alive)
            return;
        const Page& pg = lineOf(p.line);
        const std::uint64_t renderer = p.renderer, nav = p.nav, doc = p.doc;
        // Readings are answered 1 to 200 ms after they are asked, unless the status holds them
        // back.
        Ms after = dice_.range(1, 200);
        // An error page's status comes before its reading is answered.
        if (p.errorPage && pg.statusWhileRead && !p.statusTold) {
            // The status is told 1 ms to 3 s after the reading is asked, and at least 400 ms
            // before the wait for links ends; the reading is answered after that.
            const Ms told = dice_.range(1, std::min<Ms>(3000, settings_.linkWaitMs() - 400));
            p.statusTold = true;
            onNav(slot, told, [this, slot, &pg] { fail(slot, httpStatusFailure(pg.status)); });
            after = told + dice_.range(1, 200);
        } else if (p.errorPage && p.statusAt && *p.statusAt >= now_ + after) {
            after = *p.statusAt - now_ + 1;
        }
        at(now_ + after, [this, slot, ticket, renderer, nav, doc] {
            if (!alive(slot, renderer))
                return;
            SlotPage& q = page(slot);
            const Page& pg = lineOf(q.line);
            ReadResult r;
            // The reading is gone if the page navigated, showed another document or is being left
            // after the reading was asked.
            if (q.nav != nav || q.doc != doc || q.leaving) {
                r.kind = ReadResult::Kind::Gone;
            } else if (pg.kind == Kind::GoneAlways || (pg.kind == Kind::GoneOnce && !q.goneDone)) {
                q.goneDone = true;
                if (dice_.chance(0.5))
                    commit(slot, dice_.range(20, 200), false); // its next document
                r.kind = ReadResult::Kind::Gone;
            } else if (q.committed) {
                r.location = pg.address;
                r.links = q.errorPage ? pg.menu : pg.links;
            }
            note(slot, r.kind == ReadResult::Kind::Gone ? "read: gone" : "read", static_cast<std::int64_t>(ticket));
            pool_->readDone(slot, ticket, r);
            again(slot, renderer, [this, slot, ticket, r] { pool_->readDone(slot, ticket, r); });
        });
    }

    void askRetryAfter(int slot, std::uint64_t ticket)
    {
        SlotPage& p = page(slot);
        const Page& pg = lineOf(p.line);
        // The failure counter picks the answer: the nth failure gets retryAfter[n-1].
        const int failure = failures_[static_cast<std::size_t>(p.line)];
        if (p.state != SlotPage::Renderer::Alive || failure < 1
            || static_cast<std::size_t>(failure) > pg.retryAfter.size())
            return;
        // At the chosen failure, asking ends the renderer instead of answering.
        if (failure == pg.endsWhileAsked) {
            crash(slot);
            return;
        }
        const RetryAfter ra = pg.retryAfter[static_cast<std::size_t>(failure - 1)];
        if (!ra.answers)
            return;
        const std::uint64_t renderer = p.renderer;
        at(now_ + dice_.range(1, 200), [this, slot, ticket, renderer, ra] {
            if (!alive(slot, renderer))
                return;
            note(slot, "Retry-After", ra.seconds.value_or(-1));
            pool_->retryAfterRead(slot, ticket, ra.seconds);
            again(slot, renderer, [this, slot, ticket, ra] { pool_->retryAfterRead(slot, ticket, ra.seconds); });
        });
    }

    void showBlank(int slot, std::uint64_t ticket)
    {
        SlotPage& p = page(slot);
        // Leaving the page starts at once: the nav change drops this try's pending events, and
        // readings still out come back Gone.
        p.leaving = true;
        ++p.nav;
        if (p.state != SlotPage::Renderer::Alive)
            return;
        const std::uint64_t renderer = p.renderer, nav = p.nav;
        const Page& pg = lineOf(p.line);
        // A LeftBadly line's fault strikes only when its own page is left, not a fresh page. Case
        // 0 hangs; case 1 ends the renderer; case 2 hangs and reports too much memory 0 to 100 ms
        // later if that renderer is still hung.
        if (pg.kind == Kind::LeftBadly && !p.fresh) {
            switch (pg.leftBadly) {
            case 0:
                note(slot, "hangs when left", 0);
                p.state = SlotPage::Renderer::Hung;
                return;
            case 1:
                crash(slot);
                return;
            default:
                note(slot, "grows when left", 0);
                p.state = SlotPage::Renderer::Hung;
                at(now_ + dice_.range(0, 100), [this, slot, renderer] {
                    if (page(slot).renderer == renderer && page(slot).state == SlotPage::Renderer::Hung)
                        pool_->overMemory(slot);
                });
                return;
            }
        }
        // The blank page shows 1 to 50 ms later, only if nothing else has changed the page, and
        // only then is the page clean for the next line.
        at(now_ + dice_.range(1, 50), [this, slot, ticket, renderer, nav] {
            if (!alive(slot, renderer) || page(slot).nav != nav)
                return;
            SlotPage& q = page(slot);
            q.clean = true;
            q.committed = false;
            ++q.doc;
            note(slot, "blank shows", static_cast<std::int64_t>(ticket));
            pool_->blankShown(slot, ticket);
            again(slot, renderer, [this, slot, ticket] { pool_->blankShown(slot, ticket); });
        });
    }

    void endRenderer(int slot)
    {
        SlotPage& p = page(slot);
        // A dead renderer's end is told already, or on its way; it is not told twice.
        if (p.state == SlotPage::Renderer::Dead)
            return; // its end is told already, or on its way
        p.state = SlotPage::Renderer::Dead;
        // 15% of ends are never told, so the pool must go on without rendererEnded (and replace
        // the page).
        if (dice_.chance(0.15)) {
            note(slot, "its end is never told", 0);
            return;
        }
        const std::uint64_t renderer = p.renderer;
        at(now_ + dice_.range(0, 2000), [this, slot, renderer] {
            if (page(slot).renderer == renderer)
                rendererEnded(slot);
        });
    }

    // Runs once per try: it checks the try against its time bound and gives back its site's open
    // load.
    void closeAttempt(int slot)
    {
        SlotPage& p = page(slot);
        if (!p.attemptOpen)
            return;
        p.attemptOpen = false;
        if (now_ - p.attemptStart > settings_.attemptBoundMs())
            fault(slot, "a try of line " + std::to_string(p.line) + " took " + std::to_string(now_ - p.attemptStart)
                            + " ms, past its bound of " + std::to_string(settings_.attemptBoundMs()));
        if (!p.attemptSite.empty())
            --siteOpen_[p.attemptSite];
    }

    void done(int slot, PageOutcome outcome)
    {
        closeAttempt(slot);
        SlotPage& p = page(slot);
        note(slot, outcome.error ? "given up" : "outcome", 0);
        // A line given up by the pool's watchdog means the pool lost track of it, which every run
        // counts as a fault.
        if (outcome.error && outcome.error->find("stuck") != std::string::npos)
            fault(slot, "line " + std::to_string(p.line) + " given up by the watchdog: " + *outcome.error);
        const Ms first = firstStart_[static_cast<std::size_t>(p.line)];
        // The line's own bound holds only when no site delay or site limit keeps it waiting for
        // other lines.
        if (settings_.delayMs == 0 && settings_.sitePages() >= settings_.jobs && first >= 0
            && now_ - first > settings_.lineBoundMs())
            fault(slot, "line " + std::to_string(p.line) + " took " + std::to_string(now_ - first)
                            + " ms, past its bound of " + std::to_string(settings_.lineBoundMs()));
        search_->pageDone(slot, std::move(outcome));
    }

    // ---- after the run ----

    void check()
    {
        const Ms n = static_cast<Ms>(pages_.size());
        // The whole search must end within every line's bound plus a delay for each possible
        // attempt, plus one wait for a blank page and one for a renderer's end. E.g. 100 lines
        // with no delay get 100 times the line bound, plus those two waits.
        const Ms bound = n * (settings_.lineBoundMs() + settings_.mostAttempts() * std::int64_t{settings_.delayMs})
            + ParallelSettings::kBlankWaitMs + ParallelSettings::kRendererEndWaitMs;
        // searchEnded must come exactly once, and only then is its time checked.
        if (sink_.ends != 1)
            fault(-1, "the search ended " + std::to_string(sink_.ends) + " times");
        else if (sink_.endedAt > bound)
            fault(-1, "the search took " + std::to_string(sink_.endedAt) + " ms, past " + std::to_string(bound));
        if (search_->position() != n)
            fault(-1, "the position ends at " + std::to_string(search_->position()));
        if (pool_->busy() != 0)
            fault(-1, std::to_string(pool_->busy()) + " lines still in the slots");
        for (std::size_t s = 0; s < slots_.size(); ++s)
            if (slots_[s].attemptOpen)
                fault(static_cast<int>(s), "a try never ended");

        // Walks the sink's reports line by line: each line in turn, starting from 1, gets any
        // failure (F) and not-loaded (N) reports and then exactly one ending (H or U). The first
        // break stops the walk, since everything after it would be misread.
        std::int64_t line = 0;
        std::size_t i = 0;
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
                // With several failures, the last one's text is the line's reason.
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
            // An unreadable ending must match the reason exactly. A failed line ends H with its
            // menu and no N. A not-loaded line ends after an N. A harvest with no location is an
            // empty one; any other harvest must be at the line's address with its links.
            if (end.what == 'U') {
                got = "unreadable: " + end.text;
                ok = pg.verdict == V::Unreadable && end.text == pg.reason;
            } else if (failed) {
                got = "failed: " + *failed;
                ok = pg.verdict == V::Failed && *failed == pg.reason && end.links == pg.harvested && !notLoaded;
            } else if (notLoaded) {
                got = "not loaded";
                ok = pg.verdict == V::NotLoaded;
            } else if (end.text.empty()) {
                got = "harvested nothing";
                ok = pg.verdict == V::Empty && end.links.empty();
            } else {
                got = "harvested " + std::to_string(end.links.size()) + " links at " + end.text;
                ok = pg.verdict == V::Harvested && end.text == pg.address && end.links == pg.harvested;
            }
            if (!ok)
                lineFault(line, "a page that " + nameOf(pg) + " was " + got);
        }
        // A walk that stops short means the sink never heard of the last lines.
        if (line != n)
            fault(-1, "the sink heard of " + std::to_string(line) + " lines of " + std::to_string(n));
    }

    std::string nameOf(const Page& pg) const
    {
        using V = Page::Verdict;
        const std::string k = std::string("is ") + ::nameOf(pg.kind);
        switch (pg.verdict) {
        case V::Harvested: return k + " (to be harvested with " + std::to_string(pg.harvested.size()) + " links)";
        case V::Empty: return k + " (to be harvested with nothing)";
        case V::Unreadable: return k + " (to be unreadable: " + pg.reason + ")";
        case V::NotLoaded: return k + " (to be not loaded)";
        case V::Failed: return k + " (to fail: " + pg.reason + ")";
        }
        return k;
    }

    void lineFault(std::int64_t line, const std::string& what)
    {
        if (line > 0 && static_cast<std::size_t>(line) < lineNotes_.size())
            faultyLines_.insert(static_cast<int>(line));
        fault(-1, "line " + std::to_string(line) + ": " + what);
    }

    void print(std::ostream& s, const Note& n) const
    {
        s << "    t=" << n.at << " slot " << n.slot << " line " << n.line;
        if (n.line > 0)
            s << " (" << ::nameOf(pages_[static_cast<std::size_t>(n.line - 1)].kind) << ")";
        s << " " << n.what << " " << n.n << "\n";
    }

    // Starts with the seed, jobs and settings, so the run can be repeated with LT_SEED and the
    // same jobs, then gives the first 8 faults. Traces follow for at most two faulty lines (their
    // last 80 notes each). Slot traces appear only when no line is faulty, or with LT_SLOTS set,
    // and share the same limit of two traces in all.
    std::string describe() const
    {
        std::ostringstream s;
        s << "LT_SEED=" << seed_ << " jobs " << settings_.jobs << ": " << pages_.size() << " lines, per-site "
          << settings_.perSite << ", delay " << settings_.delayMs << " ms, retries " << settings_.retries
          << ", timeout " << settings_.timeoutMs << " ms, settle " << settings_.settleMs << " ms\n";
        for (std::size_t i = 0; i < faults_.size() && i < 8; ++i)
            s << "  " << faults_[i] << "\n";
        int shown = 0;
        for (const int line : faultyLines_) {
            if (++shown > 2)
                break;
            const std::vector<Note>& notes = lineNotes_[static_cast<std::size_t>(line)];
            s << "  line " << line << ", its last events:\n";
            for (std::size_t i = notes.size() > 80 ? notes.size() - 80 : 0; i < notes.size(); ++i)
                print(s, notes[i]);
        }
        for (const int slot : faultySlots_) {
            if ((!faultyLines_.empty() && !std::getenv("LT_SLOTS")) || ++shown > 2)
                break;
            s << "  slot " << slot << ", its last events:\n";
            for (const Note& n : slots_[static_cast<std::size_t>(slot)].notes)
                print(s, n);
        }
        return s.str();
    }

    std::uint64_t seed_;
    Dice dice_;
    bool endWhileAsked_;
    ParallelSettings settings_;
    std::vector<Page> pages_;
    std::map<std::string, int> byAddress_;
    std::vector<int> tries_, failures_;
    std::vector<Ms> firstStart_;
    std::vector<Ms> notBefore_; // a line's pause after a failure
    std::size_t next_ = 0;

    Ms now_ = 0;
    std::optional<Ms> alarm_;
    std::priority_queue<Event, std::vector<Event>, Later> queue_;
    std::uint64_t order_ = 0;
    std::vector<SlotPage> slots_;
    std::map<std::string, int> siteOpen_;
    std::map<std::string, Ms> lastStart_;

    MemoryOptions options_;
    LinkFilter filter_{options_};
    Sink sink_;
    std::unique_ptr<PageLoadPool> pool_;
    std::unique_ptr<ParallelSearch> search_;

    std::vector<std::vector<Note>> lineNotes_;
    std::vector<std::string> faults_;
    std::set<int> faultySlots_;
    std::set<int> faultyLines_;
};

std::vector<std::uint64_t> seeds()
{
    // LT_SEED runs just that seed (text that is not a number reads as seed 0); LT_SEEDS=n runs
    // seeds 1 to n, and text that is not a number there gives no seeds.
    if (const char* one = std::getenv("LT_SEED"))
        return {std::strtoull(one, nullptr, 10)};
    std::uint64_t n = 300;
    if (const char* many = std::getenv("LT_SEEDS"))
        n = std::strtoull(many, nullptr, 10);
    std::vector<std::uint64_t> all;
    for (std::uint64_t s = 1; s <= n; ++s)
        all.push_back(s);
    return all;
}

// The parameter is the number of slots (jobs) in the pool.
class PoolSimulation : public ::testing::TestWithParam<int> {};

} // namespace

// Runs every seed with the given jobs, stopping after the third failing seed, and records how many
// lines were run in all.
TEST_P(PoolSimulation, EveryLineEndsOnceInOrderAsItsPageBehaves)
{
    const int jobs = GetParam();
    int failed = 0;
    std::size_t lines = 0;
    for (const std::uint64_t seed : seeds()) {
        Simulation sim(seed, jobs);
        lines += sim.lines();
        const std::string faults = sim.run();
        if (!faults.empty()) {
            ADD_FAILURE() << faults;
            if (++failed >= 3)
                break;
        }
    }
    RecordProperty("lines", static_cast<int>(lines));
}

// A renderer that ends while the Retry-After of a 429 or 503 is asked has its
// line loaded again at once, before the pause the failure calls for.
TEST_P(PoolSimulation, ARendererEndingWhileTheRetryAfterIsAskedKeepsThePause)
{
    int failed = 0;
    for (const std::uint64_t seed : seeds()) {
        // Same seeds, with the renderers of some 429 and 503 pages ending while their Retry-After
        // is asked; navigate then checks that the line still waits out its pause.
        Simulation sim(seed, GetParam(), true);
        const std::string faults = sim.run();
        if (!faults.empty()) {
            ADD_FAILURE() << faults;
            if (++failed >= 3)
                break;
        }
    }
}

// Runs each test with 1, 2, 8 and 16 slots, named jobs1, jobs2, jobs8 and jobs16.
INSTANTIATE_TEST_SUITE_P(Jobs, PoolSimulation, ::testing::Values(1, 2, 8, 16),
                         [](const ::testing::TestParamInfo<int>& info) { return "jobs" + std::to_string(info.param); });
