/*
 * Runs every request on one worker thread that drives a curl multi handle. fetch and cancel only
 * change the mutex-guarded Shared state and wake the thread. Each round, the thread drops
 * cancelled transfers, starts queued ones, lets curl work, and hands finished responses to post. A
 * posted task calls done only if its id is still in live, so removing an id keeps its done from
 * running. Easy handles go back to a bounded idle pool after use.
 */
#include "fetch/HttpFetcher.h"

#include "base/Error.h"
#include "base/SteadyClock.h"
#include "fetch/CurlSetup.h"
#include "fetch/Transfer.h"

#include <algorithm>
#include <chrono>
#include <deque>
#include <mutex>
#include <unordered_set>

namespace lt {

namespace {

// Handles kept for the next requests: a handle keeps its buffers.
constexpr std::size_t kIdleHandles = 32;
// The longest the thread sleeps when curl has nothing due sooner.
constexpr int kLongestPollMs = 1000;

} // namespace

// What the owner's calls and the thread share, and the tasks posted to the
// owner too: a task runs its done only while its request is live.
struct HttpFetcher::Shared {
    // Guards every field below.
    std::mutex mutex;
    bool stopped = false;
    std::uint64_t lastId = 0;
    std::deque<Queued> queued;
    // Ids already handed to curl, which the thread drops on its next round.
    std::vector<std::uint64_t> cancelled;
    // Fetched and neither delivered nor dropped.
    std::unordered_set<std::uint64_t> live;
};

HttpFetcher::HttpFetcher(FetchSettings settings, Post post)
    : post_(std::move(post)), shared_(std::make_shared<Shared>())
{
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
        throw Error("curl cannot start");
    try {
        setup_ = std::make_unique<CurlSetup>(std::move(settings));
        multi_ = curl_multi_init();
        if (!multi_)
            throw Error("curl cannot start");
    } catch (...) {
        setup_.reset();
        curl_global_cleanup();
        throw;
    }
    // Direct, this is settings' count, 6 by default; through a proxy it is at least
    // kConnectionsPerProxy, 32.
    curl_multi_setopt(multi_, CURLMOPT_MAX_HOST_CONNECTIONS, static_cast<long>(setup_->connectionsPerHost()));
    curl_multi_setopt(multi_, CURLMOPT_MAX_TOTAL_CONNECTIONS, static_cast<long>(FetchSettings::kConnections));
    // Started last, so run sees setup_ and multi_ complete.
    thread_ = std::thread([this] { run(); });
}

HttpFetcher::~HttpFetcher()
{
    shutdown();
    curl_global_cleanup();
}

std::uint64_t HttpFetcher::fetch(FetchRequest request, Done done)
{
    std::lock_guard lock(shared_->mutex);
    // An id is taken even after stop, so each call still gets a distinct one.
    const std::uint64_t id = ++shared_->lastId;
    if (shared_->stopped)
        return id;
    shared_->live.insert(id);
    shared_->queued.push_back(Queued{id, std::move(request), std::move(done)});
    // Under the lock: the thread ends curl only after it has seen stopped.
    curl_multi_wakeup(multi_);
    return id;
}

void HttpFetcher::cancel(std::uint64_t id)
{
    std::lock_guard lock(shared_->mutex);
    // erase finds nothing when the id was already delivered or dropped; taking it out of live
    // already keeps a posted response from reaching done.
    if (shared_->stopped || !shared_->live.erase(id))
        return;
    auto& queued = shared_->queued;
    const auto waiting = std::find_if(queued.begin(), queued.end(), [id](const Queued& q) { return q.id == id; });
    // Still queued: curl never saw it, so removing it is enough.
    if (waiting != queued.end()) {
        queued.erase(waiting);
        return;
    }
    shared_->cancelled.push_back(id);
    curl_multi_wakeup(multi_);
}

void HttpFetcher::shutdown()
{
    {
        std::lock_guard lock(shared_->mutex);
        // A second call skips this and only joins.
        if (!shared_->stopped) {
            shared_->stopped = true;
            shared_->live.clear();
            shared_->queued.clear();
            curl_multi_wakeup(multi_);
        }
    }
    if (thread_.joinable())
        thread_.join();
}

void HttpFetcher::run()
{
    for (;;) {
        // Swapping the lists out keeps the lock held briefly; curl's work runs without it.
        std::deque<Queued> queued;
        std::vector<std::uint64_t> cancelled;
        {
            std::lock_guard lock(shared_->mutex);
            if (shared_->stopped)
                break;
            queued.swap(shared_->queued);
            cancelled.swap(shared_->cancelled);
        }
        for (std::uint64_t id : cancelled)
            drop(id);
        for (Queued& q : queued)
            start(std::move(q));
        int running = 0;
        curl_multi_perform(multi_, &running);
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(multi_, &left))
            if (message->msg == CURLMSG_DONE)
                ended(message->easy_handle, message->data.result);
        // Sleeps until a socket is ready, curl's next timeout is due, a wakeup comes, or
        // kLongestPollMs passes.
        curl_multi_poll(multi_, nullptr, 0, kLongestPollMs, nullptr);
    }
    // After stop, the remaining transfers are dropped without delivery, and curl is torn down on
    // this thread before join returns.
    while (!transfers_.empty())
        drop(transfers_.begin()->first);
    for (CURL* easy : idle_)
        curl_easy_cleanup(easy);
    idle_.clear();
    curl_multi_cleanup(multi_);
    multi_ = nullptr;
    setup_.reset();
}

CURL* HttpFetcher::takeHandle()
{
    // A reused handle keeps the options prepare set; only a new one needs them.
    if (!idle_.empty()) {
        CURL* easy = idle_.back();
        idle_.pop_back();
        return easy;
    }
    CURL* easy = curl_easy_init();
    if (easy)
        setup_->prepare(easy);
    return easy;
}

void HttpFetcher::returnHandle(CURL* easy)
{
    curl_multi_remove_handle(multi_, easy);
    // Nothing of the ended transfer stays reachable from the handle.
    curl_easy_setopt(easy, CURLOPT_PRIVATE, nullptr);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, nullptr);
    // With 32 handles already idle, the next returned handle is freed.
    if (idle_.size() < kIdleHandles)
        idle_.push_back(easy);
    else
        curl_easy_cleanup(easy);
}

void HttpFetcher::start(Queued queued)
{
    CURL* easy = takeHandle();
    // A handle curl could not make is reported as a failure through the usual post path.
    if (!easy) {
        FetchResponse r;
        r.id = queued.id;
        r.url = std::move(queued.request.url);
        r.failure = networkFailure(-2, "");
        r.failure->words = "network failure (out of memory)";
        deliver(std::move(queued.done), std::move(r));
        return;
    }
    auto transfer = std::make_unique<Transfer>(queued.id, std::move(queued.request), std::move(queued.done), easy,
                                               *setup_, steadyMs());
    curl_multi_add_handle(multi_, easy);
    // ended finds this Transfer through the handle's private pointer, which returnHandle clears.
    transfers_.emplace(queued.id, std::move(transfer));
}

void HttpFetcher::deliver(Done done, FetchResponse response)
{
    // The task holds Shared by shared_ptr, so it can still check stopped after the fetcher is
    // gone.
    post_([shared = shared_, done = std::move(done), r = std::move(response)]() mutable {
        // On the owner's thread.
        {
            std::lock_guard lock(shared->mutex);
            // Taking the id out of live makes delivery happen at most once.
            if (shared->stopped || !shared->live.erase(r.id))
                return;
        }
        done(std::move(r));
    });
}

void HttpFetcher::drop(std::uint64_t id)
{
    const auto it = transfers_.find(id);
    if (it == transfers_.end())
        return;
    // The handle is detached before its Transfer is destroyed.
    returnHandle(it->second->easy());
    transfers_.erase(it);
}

void HttpFetcher::ended(CURL* easy, CURLcode code)
{
    Transfer* transfer = nullptr;
    curl_easy_getinfo(easy, CURLINFO_PRIVATE, &transfer);
    curl_multi_remove_handle(multi_, easy);
    // When next returns true, the same handle carries the transfer's next request and rejoins the
    // multi handle.
    if (transfer->next(code, steadyMs())) {
        curl_multi_add_handle(multi_, easy);
        return;
    }
    const std::uint64_t id = transfer->response().id;
    // done and response are moved out before erase destroys the Transfer.
    deliver(std::move(transfer->done()), std::move(transfer->response()));
    returnHandle(easy);
    transfers_.erase(id);
}

} // namespace lt
