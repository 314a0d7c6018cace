/*
 * Keeps a process's queue work on a thread of its own, apart from the search on the owner's
 * thread. The owner's calls only queue work under mutex_ (lines begun, armed or finished, notes, a
 * claim, the leave) and then wake the thread. loop() sleeps until a commit, claim, lease renewal,
 * note pull or leave is due, swaps the queues out under the lock, and does the database work
 * unlocked through session_. Answers go back through post_, so source_, sink_, the listeners'
 * callbacks and the hooks run on the owner's thread. The constructor joins the run and steps the
 * list once before the thread starts.
 */
#include "queue/QueueMember.h"

#include "base/SteadyClock.h"

#include <algorithm>
#include <set>

namespace lt {

namespace {

// How often the other processes' notes are read, at the most.
constexpr Ms kPullEveryMs = 1000;

} // namespace

// Members are built in declaration order, and each step here relies on it: settings_ is filled
// first and read after, session_ comes before member_ because joinRun needs it, and member_ comes
// before list_ and claims_.
QueueMember::QueueMember(const std::string& address, Settings settings, List list, Post post, Hooks hooks)
    : settings_(std::move(settings)),
      post_(std::move(post)),
      hooks_(std::move(hooks)),
      session_(std::make_unique<PgSession>(address, settings_.reconnect)),
      member_(joinRun(*session_, settings_.run, settings_.processName)),
      list_(*session_, member_, std::move(list)),
      claims_(*session_, member_),
      notes_(member_),
      source_(QueueSource::Requests{[this](int max, bool afterPause) { claim(max, afterPause); },
                                    [this](LineNumber line) { begun(line); },
                                    [this](LineResult r, bool soon) { complete(std::move(r), soon); },
                                    [this](const std::vector<LineNumber>& lines) { arm(lines); }},
              ClaimPace::Rules{settings_.jobs}, [] { return steadyMs(); }, settings_.scope,
              settings_.run.crawl.maxDepth),
      sink_(source_, settings_.format, [this](std::function<void()> done) { leave(std::move(done)); }),
      commitPace_(settings_.commit)
{
    // The first batch of the list at once: a list that is not the run's is
    // refused before the search starts.
    listWhole_ = !list_.step();
    session_->setNotice([this](const std::string& text) {
        post_([this, text] {
            if (hooks_.notice)
                hooks_.notice(text);
        });
    });
    thread_ = std::thread([this] { loop(); });
}

QueueMember::~QueueMember()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // ending_ is set under the lock so a loop about to wait sees it. interrupt() then ends any
        // wait for the server, and the join waits for loop() to return.
        ending_ = true;
    }
    session_->interrupt();
    wake_.notify_one();
    if (thread_.joinable())
        thread_.join();
}

void QueueMember::claim(int max, bool afterPause)
{
    if (left_)
        return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        claimMax_ = max;
        // A new claim replaces one not yet taken. With afterPause, a pauseMs of 500 at time 10000
        // gives 10500, and loop() holds the claim until then.
        claimAfter_ = afterPause ? steadyMs() + settings_.pauseMs : 0;
    }
    wake_.notify_one();
}

void QueueMember::waiting(std::unique_lock<std::mutex>& lock)
{
    // The thread is woken for the first line of a group, and for a group
    // full: the rest wait for their time.
    const std::size_t pending = begun_.size() + results_.size() + shared_.size();
    const std::optional<Ms> before = commitPace_.dueAt();
    commitPace_.waiting(steadyMs(), pending);
    // A wake is needed only when the due time moved, because loop() already sleeps until the old
    // one. The lock is released first so the woken thread does not block on mutex_.
    const bool sooner = commitPace_.dueAt() != before;
    lock.unlock();
    if (sooner)
        wake_.notify_one();
}

void QueueMember::begun(LineNumber line)
{
    std::unique_lock<std::mutex> lock(mutex_);
    begun_.push_back(line);
    waiting(lock);
}

void QueueMember::arm(const std::vector<LineNumber>& lines)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Armed lines go to begun_ so they are stored as begun. They also go to arming_, which
        // makes loop() commit at once and only then post source_.armed.
        begun_.insert(begun_.end(), lines.begin(), lines.end());
        arming_.insert(arming_.end(), lines.begin(), lines.end());
    }
    wake_.notify_one();
}

void QueueMember::complete(LineResult result, bool soon)
{
    std::unique_lock<std::mutex> lock(mutex_);
    results_.push_back(std::move(result));
    soon_ = soon_ || soon;
    waiting(lock);
    if (soon)
        wake_.notify_one();
}

void QueueMember::share(const std::string& name, std::string body)
{
    std::unique_lock<std::mutex> lock(mutex_);
    shared_.push_back({name, std::move(body)});
    waiting(lock);
}

void QueueMember::listen(const std::string& name, std::function<void(std::vector<std::string>)> notes)
{
    std::lock_guard<std::mutex> lock(mutex_);
    listeners_[name] = std::move(notes);
}

void QueueMember::leave(std::function<void()> done)
{
    // Set first, so answers already posted (claims, armed lines) are dropped when they arrive.
    left_ = true;
    source_.stop();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        leaving_ = true;
        leaveDone_ = std::move(done);
    }
    wake_.notify_one();
}

void QueueMember::loop()
{
    // lastPull starts a full period back, so the first pass pulls notes at once if anyone listens.
    Ms lastRenewal = steadyMs(), lastPull = lastRenewal - kPullEveryMs;
    // A lease of 60000 ms is renewed every 20000 ms; a short lease is still renewed no more often
    // than every 100 ms.
    const Ms renewEvery = std::max<Ms>(claims_.leaseMs() / 3, 100);
    for (;;) {
        std::vector<LineNumber> begun, armed;
        std::vector<LineResult> results;
        std::vector<RunNotes::Note> notes;
        std::optional<int> claimMax;
        bool leave = false, renew = false, pull = false, commitNow = false;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            for (;;) {
                if (ending_)
                    return;
                const Ms now = steadyMs();
                const bool pending = !begun_.empty() || !results_.empty() || !shared_.empty();
                const bool claimDue = claimMax_ && now >= claimAfter_ && !leaving_;
                // A claim goes after the lines that ended: in a crawl they
                // are what brings new ones.
                commitNow = pending && (commitPace_.due(now) || leaving_ || claimDue || !arming_.empty() || soon_);
                renew = now - lastRenewal >= renewEvery;
                pull = !listeners_.empty() && now - lastPull >= kPullEveryMs;
                leave = leaving_;
                if (claimDue)
                    claimMax = claimMax_;
                if (commitNow || claimDue || renew || pull || leave)
                    break;
                Ms next = lastRenewal + renewEvery;
                if (!listeners_.empty())
                    next = std::min(next, lastPull + kPullEveryMs);
                if (claimMax_)
                    next = std::min(next, claimAfter_);
                if (const std::optional<Ms> due = commitPace_.dueAt())
                    next = std::min(next, *due);
                // The wait is at least 1 ms, so a time already past does not spin. A notify ends
                // the wait early, and each pass rechecks everything.
                wake_.wait_for(lock, std::chrono::milliseconds(std::max<Ms>(1, next - now)));
            }
            // Everything queued is taken at once, so the owner can queue more while this thread is
            // in the database.
            if (commitNow) {
                begun.swap(begun_);
                armed.swap(arming_);
                soon_ = false;
                results.swap(results_);
                notes.swap(shared_);
                commitPace_.committed();
            }
            if (claimMax)
                claimMax_.reset();
        }
        try {
            if (commitNow)
                commit(std::move(begun), std::move(results), std::move(notes), pull);
            else if (pull)
                pullNotes();
            // Told only after the commit returned, so the armed lines are stored as begun before
            // the search acts on them.
            if (!armed.empty())
                post_([this, armed = std::move(armed)] {
                    if (left_)
                        return;
                    source_.armed(armed);
                    hooks_.resume();
                });
            if (pull)
                lastPull = steadyMs();
            if (claimMax)
                claimLines(*claimMax);
            if (renew) {
                claims_.renew();
                lastRenewal = steadyMs();
            }
            if (leave) {
                std::function<void()> done;
                {
                    std::lock_guard<std::mutex> lock(mutex_);
                    // Work queued after this pass's take comes first: continue goes back to the
                    // wait, finds it pending with leaving_ set, commits it, and then returns here.
                    if (!begun_.empty() || !results_.empty() || !shared_.empty())
                        continue; // what came meanwhile goes first
                    done = std::move(leaveDone_);
                }
                claims_.giveBack();
                post_(std::move(done));
                return;
            }
        } catch (...) {
            // Any exception ends the thread, including PgSession's Error after its wait. The owner
            // hears of it through failed, and a pending leave's done is then not posted.
            post_([this, e = std::current_exception()] { hooks_.failed(e); });
            return;
        }
    }
}

void QueueMember::commit(std::vector<LineNumber> begun, std::vector<LineResult> results,
                         std::vector<RunNotes::Note> notes, bool pull)
{
    // A line that began and ended within one commit needs no try.
    std::set<LineNumber> ended;
    std::vector<LineNumber> sent;
    for (const LineResult& r : results) {
        ended.insert(r.line);
        sent.push_back(r.line);
    }
    std::erase_if(begun, [&](LineNumber n) { return ended.count(n) > 0; });
    std::map<std::string, std::vector<std::string>> arrived;
    std::vector<std::string> names;
    if (pull) {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const auto& [name, listener] : listeners_)
            if (listener)
                names.push_back(name);
    }
    // If the transaction is run again, arrived is cleared first, so it holds only the reads of the
    // try that committed.
    const std::vector<LineNumber> stored = claims_.commit(begun, results, [&](PgConnection& c) {
        notes_.add(c, notes);
        arrived.clear();
        for (const std::string& name : names)
            arrived[name] = notes_.read(c, name);
    });
    if (pull)
        notes_.seen();
    if (!sent.empty())
        post_([this, sent = std::move(sent), stored] { sink_.committed(sent, stored); });
    for (auto& [name, bodies] : arrived)
        if (!bodies.empty())
            post_([this, name, bodies = std::move(bodies)] {
                const auto it = listeners_.find(name);
                if (it != listeners_.end() && it->second)
                    it->second(std::move(bodies));
            });
}

void QueueMember::pullNotes()
{
    commit({}, {}, {}, true);
}

void QueueMember::claimLines(int max)
{
    // The list goes in a batch at a time as lines are claimed, and on while
    // there are fewer lines free than asked.
    std::vector<ClaimedLine> lines;
    // With max 8 and 3 lines free, 3 are claimed, another batch of the list is loaded, and the
    // next claim asks for 5. The loop stops at 8 lines or once the list is whole.
    for (;;) {
        if (!listWhole_)
            listWhole_ = !list_.step();
        std::vector<ClaimedLine> more = claims_.claim(max - static_cast<int>(lines.size()));
        for (ClaimedLine& l : more)
            lines.push_back(std::move(l));
        if (static_cast<int>(lines.size()) >= max || listWhole_)
            break;
    }
    // done tells the source the run is over: nothing was claimed and claims_ reports the run done.
    const bool done = lines.empty() && claims_.runDone();
    post_([this, lines = std::move(lines), done]() mutable {
        if (left_)
            return;
        source_.claimed(std::move(lines), done);
        hooks_.resume();
    });
}

} // namespace lt
