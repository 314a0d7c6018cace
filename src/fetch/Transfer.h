#pragma once
#include "base/Ms.h"
#include "fetch/FetchRequest.h"
#include "fetch/FetchResponse.h"
#include "fetch/RedirectChain.h"
#include "fetch/ResponseHeaders.h"

#include <curl/curl.h>
#include <functional>

namespace lt {

class CurlSetup;
struct ProxyRoute;

// One page load on a curl handle: the requests of its redirect chain, one
// after another on the same handle, and what their responses bring, which
// curl's callbacks gather.
class Transfer {
public:
    using Done = std::function<void(FetchResponse)>;

    Transfer(std::uint64_t id, FetchRequest request, Done done, CURL* easy, const CurlSetup& setup, Ms now);
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;

    CURL* easy() const { return easy_; }
    // The handle's request ended with code: true when the chain goes on (the
    // handle is aimed at the next address), false when the response is
    // ready to take.
    bool next(CURLcode code, Ms now);
    FetchResponse& response() { return response_; }
    Done& done() { return done_; }

    // curl's callbacks; userdata is the Transfer.
    static std::size_t onBody(char* data, std::size_t size, std::size_t n, void* userdata);
    static std::size_t onHeader(char* data, std::size_t size, std::size_t n, void* userdata);

private:
    void finish(CURLcode code, Ms now);

    CURL* easy_;
    const CurlSetup& setup_;
    const ProxyRoute* route_;
    Done done_;
    Ms start_;
    RedirectChain chain_;
    ResponseHeaders headers_;
    FetchResponse response_;
    bool tooLarge_ = false;
    bool headersTooBig_ = false;
    bool stopAtRedirect_ = false;
    std::size_t headBytes_ = 0;
    bool cut_ = false; // read as far as headBytes_
    char error_[CURL_ERROR_SIZE] = {};
};

} // namespace lt
