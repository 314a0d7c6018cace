/*
 * Builds the LoadFailure values the loader reports: an HTTP status, a network or certificate error
 * number, or a redirect kept out by robots.txt. Each carries words for the user and a flag saying
 * whether trying again may help. Network error numbers are looked up in a fixed table; unknown
 * ones fall back to the number plus the engine's own text. retryAfterSeconds reads a Retry-After
 * value as either a count of seconds or a fixed-format HTTP date, which httpDate parses at fixed
 * character offsets.
 */
#include "load/LoadFailure.h"
#include "text/AsciiText.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace lt {

namespace {

// One row of the known-error table: the number, its words for the user, and whether trying again
// may help.
struct NetError {
    int code;
    const char* words;
    bool transient;
};

// The engine's network error numbers a user meets (Chromium's net_error_list).
constexpr NetError kNetErrors[] = {
    {-7, "timed out", true},
    {-15, "connection lost", true},
    {-21, "network changed", true},
    {-100, "connection closed", true},
    {-101, "connection reset", true},
    {-102, "connection refused", true},
    {-103, "connection aborted", true},
    {-104, "connection failed", true},
    {-105, "host not found", false},
    {-106, "no network", true},
    {-109, "address unreachable", true},
    {-118, "connection timed out", true},
    {-130, "proxy connection failed", true},
    {-137, "host name lookup failed", true},
    {-300, "invalid address", false},
    {-301, "address of an unknown scheme", false},
    {-310, "too many redirects", false},
    {-320, "invalid response", true},
    {-324, "empty response", true},
    {-352, "connection closed without a response", true},
};

// Gives reason phrases appended after "HTTP n". Any other status gets nullptr, so its words are
// just the number.
const char* statusWords(int status)
{
    switch (status) {
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 408: return "Request Timeout";
    case 410: return "Gone";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    default: return nullptr;
    }
}

// Returns false on empty, so an empty field never reads as zero.
bool allDigits(std::string_view s)
{
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}


// "Sun, 06 Nov 1994 08:49:37 GMT" as seconds since the epoch.
std::optional<std::time_t> httpDate(std::string_view s)
{
    // A month's index in this array becomes tm_mon, 0 for Jan through 11 for Dec.
    static constexpr std::array<const char*, 12> months = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                           "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // Every field sits at a fixed offset in the 29-character form: day at 5, month at 8, year at
    // 12, then hour, minute and second at 17, 20 and 23. The weekday only has to be followed by a
    // comma.
    if (s.size() != 29 || s[3] != ',' || s.substr(25) != " GMT")
        return std::nullopt;
    auto number = [&](std::size_t at, std::size_t n) -> std::optional<int> {
        const std::string_view digits = s.substr(at, n);
        if (!allDigits(digits))
            return std::nullopt;
        int v = 0;
        for (char c : digits)
            v = v * 10 + (c - '0');
        return v;
    };
    const auto day = number(5, 2), year = number(12, 4), hour = number(17, 2), minute = number(20, 2),
               second = number(23, 2);
    const auto month = std::find(months.begin(), months.end(), s.substr(8, 3));
    if (!day || !year || !hour || !minute || !second || month == months.end())
        return std::nullopt;
    std::tm tm{};
    tm.tm_year = *year - 1900;
    tm.tm_mon = static_cast<int>(month - months.begin());
    tm.tm_mday = *day;
    tm.tm_hour = *hour;
    tm.tm_min = *minute;
    tm.tm_sec = *second;
    // timegm reads tm as UTC, matching the GMT the format requires.
    return ::timegm(&tm);
}

} // namespace

LoadFailure httpStatusFailure(int status)
{
    LoadFailure f;
    f.kind = LoadFailure::Kind::HttpStatus;
    f.code = status;
    f.words = "HTTP " + std::to_string(status);
    if (const char* w = statusWords(status))
        f.words += std::string(" ") + w;
    // 503 gives "HTTP 503 Service Unavailable" and is transient; 404 gives "HTTP 404 Not Found"
    // and is not.
    f.transient = status == 408 || status == 429 || (status >= 500 && status <= 599);
    return f;
}

// With no reason, the words blame robots.txt; with one, they name the redirect target and the
// reason. The code stays 0 and transient stays false.
LoadFailure keptOutFailure(const std::string& address, const std::string& unavailableWhy)
{
    LoadFailure f;
    f.kind = LoadFailure::Kind::KeptOut;
    f.words = unavailableWhy.empty() ? "robots.txt disallows " + address + ", where it redirects"
                                     : "it redirects to " + address + ", where " + unavailableWhy;
    return f;
}

// Marked as a transient network failure, so it is tried again like a passing network error.
LoadFailure robotsPendingFailure(const std::string& address)
{
    LoadFailure f;
    f.kind = LoadFailure::Kind::Network;
    f.words = "it redirects to " + address + ", whose robots.txt was not read in time";
    f.transient = true;
    return f;
}

// An unknown number stays non-transient and reads as "network error -N", with the engine's text in
// parentheses when given.
LoadFailure networkFailure(int netError, std::string_view engineText)
{
    LoadFailure f;
    f.kind = LoadFailure::Kind::Network;
    f.code = netError;
    for (const NetError& e : kNetErrors) {
        if (e.code == netError) {
            f.words = e.words;
            f.transient = e.transient;
            return f;
        }
    }
    f.words = "network error " + std::to_string(netError);
    if (!engineText.empty())
        f.words += " (" + std::string(engineText) + ")";
    return f;
}

// The number is kept as the code, but the words are the same for every certificate error, and it
// is never transient.
LoadFailure certificateFailure(int netError)
{
    LoadFailure f;
    f.kind = LoadFailure::Kind::Certificate;
    f.code = netError;
    f.words = "certificate not trusted";
    return f;
}

// "120" gives 120, and more than nine digits are capped, which also keeps stoll in range. A date
// gives the seconds until it, or 0 once it has passed.
std::optional<std::int64_t> retryAfterSeconds(std::string_view value, std::time_t now)
{
    value = trimmedBlanks(value);
    if (allDigits(value)) {
        if (value.size() > 9) // longer than any run waits anyway
            return std::int64_t{999999999};
        return std::stoll(std::string(value));
    }
    if (const auto when = httpDate(value))
        return std::max<std::int64_t>(0, static_cast<std::int64_t>(*when - now));
    return std::nullopt;
}

} // namespace lt
