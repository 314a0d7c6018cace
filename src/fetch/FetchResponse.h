#pragma once
#include "base/Ms.h"
#include "load/LoadFailure.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace lt {

// What came of a request: the final response of its redirect chain, or why
// there is none.
struct FetchResponse {
    // What the proxy did with the login, when it answered 407.
    enum class ProxyRefusal {
        None,
        NoLogin,    // it asks for one and none was given
        WrongLogin, // it refused the one given
    };

    std::uint64_t id = 0;
    std::string url; // as asked for
    // After the redirects, as curl writes it ("http://host:port/path").
    std::string finalUrl;
    // With FetchRequest::stopAtRedirect: where the response redirects.
    std::string redirectTo;
    // Of the final response; 0 when none came.
    int status = 0;
    int redirects = 0;
    std::string contentType;
    // The final response's Refresh: the page then goes to the browser.
    std::string refresh;
    // The final response's Retry-After as sent (retryAfterSeconds reads it).
    std::string retryAfter;
    // The final response is an attachment: the browser downloads it.
    bool attachment = false;
    // Every Set-Cookie value along the chain, in order.
    std::vector<std::string> setCookies;
    // With FetchRequest::stopAtRedirect: the request's cookies at its end,
    // for the next hop of the same page (FetchRequest::cookies).
    std::vector<std::string> cookies;
    // Decoded (gzip, deflate, br).
    std::string body;
    // The body was longer than the bound and is not read.
    bool bodyTooLarge = false;
    ProxyRefusal proxyRefusal = ProxyRefusal::None;
    // The proxy host that carried the last request; empty when none did.
    std::string proxyHost;
    // From its start on the fetcher's thread to its end.
    Ms tookMs = 0;
    // Nothing for a response with a status below 400. A status of 400 or
    // more keeps its body (the browser shows it).
    std::optional<LoadFailure> failure;
    // curl's own words of a failure, for a log.
    std::string detail;
};

} // namespace lt
