#pragma once
#include "fetch/FetchRequest.h"
#include "fetch/FetchResponse.h"
#include "fetch/FetchSettings.h"

#include <cstdint>
#include <curl/curl.h>
#include <functional>
#include <memory>
#include <thread>
#include <unordered_map>
#include <vector>

namespace lt {

class CurlSetup;
class Transfer;

// Fetches pages over HTTP(S) with curl's multi interface, on a thread of its
// own: fetch() only queues, so the owner's thread is never held. Connections
// are kept alive and reused, HTTP/2 streams share one where the server
// offers it, and at most kConnectionsPerHost go to one host (through a
// proxy: to the proxy, kConnectionsPerProxy). When a request starts is the
// caller's choice: every request queued starts at once.
//
// Each request's done is called once, through post, on the owner's thread
// (post runs a task there: a queued call on its event loop).
class HttpFetcher {
public:
    using Task = std::function<void()>;
    using Post = std::function<void(Task)>;
    using Done = std::function<void(FetchResponse)>;

    // Raises Error when curl cannot be set up.
    HttpFetcher(FetchSettings settings, Post post);
    // shutdown()
    ~HttpFetcher();
    HttpFetcher(const HttpFetcher&) = delete;
    HttpFetcher& operator=(const HttpFetcher&) = delete;

    // Queues a request, from any thread; the id names it in cancel() and in
    // its response. After shutdown() nothing is fetched or called.
    std::uint64_t fetch(FetchRequest request, Done done);
    // Drops the request: called on the owner's thread, its done is never
    // called after this returns.
    void cancel(std::uint64_t id);
    // Drops every request, closes every connection and ends the thread,
    // without waiting for any server or name lookup. No done is called
    // after this returns.
    void shutdown();

private:
    struct Queued {
        std::uint64_t id;
        FetchRequest request;
        Done done;
    };
    struct Shared;

    void run();
    void start(Queued queued);
    void drop(std::uint64_t id);
    void ended(CURL* easy, CURLcode code);
    void deliver(Done done, FetchResponse response);
    CURL* takeHandle();
    void returnHandle(CURL* easy);

    Post post_;
    std::unique_ptr<CurlSetup> setup_;
    CURLM* multi_ = nullptr;
    std::shared_ptr<Shared> shared_;
    std::unordered_map<std::uint64_t, std::unique_ptr<Transfer>> transfers_; // the thread's
    std::vector<CURL*> idle_;                                                // the thread's
    std::thread thread_;
};

} // namespace lt
