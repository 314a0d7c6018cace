// The pool of page slots with the search on top, run against an engine whose
// pages behave by their address, on a clock that jumps from one event or
// alarm to the next. Each seed mixes ordinary pages with every fault a page or
// its renderer can have, and every run is checked against the rules the pool
// promises: every line ends once, in order, as its kind says; no try outlasts
// its bound; a site's limit and delay hold, counting every request a run
// sends (both plain readings beside a page read both ways, and requests of
// the run's own such as robots.txt); no two lines share a page.
#pragma once
#include "search/LinkFilter.h"
#include "search/MemoryOptions.h"
#include "parallel/PageLoadPool.h"
#include "parallel/ParallelSearch.h"
#include "parallel/RenderProof.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <queue>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace lt::test::sim {

using K = SlotAction::Kind;

class Dice {
public:
    explicit Dice(std::uint64_t seed) : rng_(seed) {}
    Ms range(Ms lo, Ms hi) { return std::uniform_int_distribution<Ms>(lo, std::max(lo, hi))(rng_); }
    bool chance(double p) { return std::uniform_real_distribution<double>(0, 1)(rng_) < p; }

private:
    std::mt19937_64 rng_;
};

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

const char* nameOf(Kind k);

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

    enum class Verdict { Harvested, Unreadable, NotLoaded, Failed };
    Verdict verdict = Verdict::Harvested;
    std::string reason;
    std::vector<std::string> harvested;
};

// What the sink was told, in the order it was told.
struct Told {
    char what; // H harvested, U unreadable, N not loaded, F failed
    std::int64_t line;
    std::string text; // location, or the reason
    std::vector<std::string> links;
};

struct Sink : ParallelSearchSink {
    std::vector<Told> told;
    int ends = 0;
    Ms endedAt = -1;
    const Ms* clock = nullptr;
    void pageHarvested(std::int64_t line, const std::string& location, const std::vector<std::string>& accepted,
                       const std::vector<std::string>&) override
    {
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
    std::uint64_t renderer = 1; // which one: a new one after an end
    Renderer state = Renderer::Alive;
    bool clean = true; // blank, or a new renderer: a line may load
    int line = 0;      // the line it shows or shows last
    std::uint64_t nav = 0; // a navigation of a line, a blank page or a new page
    bool leaving = false;
    bool committed = false; // the line's document (or its error page) shows
    bool errorPage = false;
    bool fresh = false; // a new page: nothing of a line's document left
    std::uint64_t doc = 0;  // changes with every document shown
    Ms docReadyAt = 0;
    std::uint64_t commitEpoch = 0; // Stop drops the commits on the way
    std::uint64_t probeEpoch = 0;  // a change of renderer loses the looks asked
    std::optional<Ms> statusAt;    // when its error page's status is told
    bool statusTold = false;
    bool goneDone = false;
    bool attemptOpen = false;
    Ms attemptStart = 0;
    std::string attemptSite;
    std::deque<Note> notes;
};

inline constexpr Ms kNever = std::numeric_limits<Ms>::max() / 4;

class Simulation : public SlotEngine, public PoolClock {
public:
    // endWhileAsked: renderers of 429 and 503 pages may end while their
    // Retry-After is asked.
    Simulation(std::uint64_t seed, int jobs, bool endWhileAsked = false);

    // Runs to the end; an empty text when every rule held.
    std::string run();

    std::size_t lines() const { return pages_.size(); }

    // PoolClock
    Ms now() const override { return now_; }
    void wakeAt(std::optional<Ms> at) override { alarm_ = at; }

    // SlotEngine
    void act(int slot, const SlotAction& a) override;
    // Every page read both ways, besides the browser's reading.
    bool readsBothWays() const { return proof_ != nullptr; }

private:
    struct Event {
        Ms at;
        std::uint64_t order;
        std::function<void()> fire;
    };
    struct Later {
        bool operator()(const Event& a, const Event& b) const
        {
            return a.at != b.at ? a.at > b.at : a.order > b.order;
        }
    };

    SlotPage& page(int slot) { return slots_[static_cast<std::size_t>(slot)]; }
    Page& lineOf(int line) { return pages_[static_cast<std::size_t>(line - 1)]; }

    void at(Ms t, std::function<void()> f) { queue_.push(Event{t, ++order_, std::move(f)}); }

    void note(int slot, const char* what, std::int64_t n);
    void fault(int slot, const std::string& what);

    // The run's settings and list (PoolSimulationPages.cpp).
    void makeSettings();
    Kind drawKind();
    std::string spelled(const std::string& host);
    void makeList();

    // The engine (PoolSimulationEngine.cpp).
    bool alive(int slot, std::uint64_t renderer);
    void onNav(int slot, Ms after, std::function<void()> f);
    void again(int slot, std::uint64_t renderer, std::function<void()> f);
    void navigate(int slot, const std::string& address);
    void schedule(int slot, const Page& pg, int attempt);
    void commit(int slot, Ms readyIn, bool error);
    void moveOn(int slot);
    void fail(int slot, const LoadFailure& failure);
    void tellStatus(int slot, const Page& pg);
    void crash(int slot);
    void rendererEnded(int slot);
    ProbeAnswer lookNow(int slot);
    void probe(int slot, std::uint64_t ticket);
    void read(int slot, std::uint64_t ticket);
    void askRetryAfter(int slot, std::uint64_t ticket);
    void showBlank(int slot, std::uint64_t ticket);
    void endRenderer(int slot);
    // A request to site starts, a page's load or one beside the pages':
    // its limits and delay must allow it.
    void siteStarts(int slot, const std::string& site, bool page);
    void fetch(int slot, const SlotAction& a);
    // Each site's robots.txt, asked for at a random moment of the run.
    void askRobots();

    // The rules checked on the way and after the run (PoolSimulationRun.cpp).
    void closeAttempt(int slot);
    void done(int slot, PageOutcome outcome);
    void check();
    std::string nameOf(const Page& pg) const;
    void lineFault(std::int64_t line, const std::string& what);
    void print(std::ostream& s, const Note& n) const;
    std::string describe() const;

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
    std::map<std::string, int> siteOpen_, sitePagesOpen_;
    std::map<std::string, Ms> lastStart_;

    MemoryOptions options_;
    LinkFilter filter_{options_};
    Sink sink_;
    std::unique_ptr<PageLoadPool> pool_;
    std::unique_ptr<RenderProof> proof_;
    std::unique_ptr<ParallelSearch> search_;
    int robotsAsked_ = 0, robotsAnswered_ = 0;

    std::vector<std::vector<Note>> lineNotes_;
    std::vector<std::string> faults_;
    std::set<int> faultySlots_;
    std::set<int> faultyLines_;
};

} // namespace lt::test::sim
