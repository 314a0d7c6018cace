#pragma once
#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace lt {

// Why a page's own load failed, as the engine reports it.
struct LoadFailure {
    enum class Kind {
        HttpStatus,  // the server answered with a status of 400 or more
        Network,     // no answer: refused, reset, host not found, …
        Certificate, // the site's certificate is not trusted
        KeptOut,     // robots.txt disallows where the page redirects: skipped, no failure
    };
    Kind kind = Kind::Network;
    // The HTTP status, or the engine's network error number (negative).
    int code = 0;
    // For the user: "HTTP 404", "connection refused", "certificate not trusted".
    std::string words;
    // Worth trying again: no connection, a reset or timed-out one, HTTP 408,
    // 429 or 5xx.
    bool transient = false;
    // The status's document is shown (and has links of its own).
    bool hasDocument() const { return kind == Kind::HttpStatus; }
};

// Whether the page a load redirects to may be asked for (--robots): a
// failure that ends the load (or holds it while robots.txt is read) when not.
using RedirectCheck = std::function<std::optional<LoadFailure>(const std::string& address)>;
// robots.txt disallows address, where the page redirects; unavailableWhy:
// the site counts as disallowed for want of its robots.txt, and this says why.
LoadFailure keptOutFailure(const std::string& address, const std::string& unavailableWhy = {});
// The robots.txt of address's origin, where the page redirects, is being
// read: tried again in a moment.
LoadFailure robotsPendingFailure(const std::string& address);

// engineText: what the engine says of an error this table does not know
// ("net::ERR_…").
LoadFailure httpStatusFailure(int status);
LoadFailure networkFailure(int netError, std::string_view engineText);
LoadFailure certificateFailure(int netError);

// Seconds a Retry-After value asks for: a number of seconds, or an HTTP
// date (IMF-fixdate, as servers send it) compared with now. Nothing when it
// reads as neither.
std::optional<std::int64_t> retryAfterSeconds(std::string_view value, std::time_t now);

} // namespace lt
