/*
 * Turns the run's settings into the text lines curl's lists take: request header lines, and a
 * cookie as a tab-separated cookies.txt line.
 */
#include "fetch/CurlLines.h"

#include "fetch/FetchSettings.h"

#include <algorithm>
#include <strings.h>

namespace lt {

std::vector<std::string> requestHeaderLines(const std::string& acceptLanguage, const std::vector<HttpHeader>& extra)
{
    std::vector<std::string> lines;
    // Adds a built-in header only when no extra header has its name in any case and its value is
    // not empty, so an empty Accept-Language sends none.
    const auto own = [&](const char* name, const std::string& value) {
        const bool replaced = std::any_of(extra.begin(), extra.end(), [name](const HttpHeader& h) {
            return ::strcasecmp(h.name.c_str(), name) == 0;
        });
        if (!replaced && !value.empty())
            lines.push_back(std::string(name) + ": " + value);
    };
    own("Accept", kDocumentAccept);
    own("Accept-Language", acceptLanguage);
    for (const HttpHeader& h : extra)
        lines.push_back(h.name + ": " + h.value);
    return lines;
}

std::string cookieLine(const Cookie& cookie)
{
    const auto flag = [](bool on) { return on ? "TRUE" : "FALSE"; };
    // The domain gets a leading dot exactly when the second field is TRUE, since both follow
    // includeSubdomains.
    return (cookie.httpOnly ? "#HttpOnly_" : "") + std::string(cookie.includeSubdomains ? "." : "") + cookie.domain
        + "\t" + flag(cookie.includeSubdomains) + "\t" + cookie.path + "\t" + flag(cookie.secure) + "\t"
        + std::to_string(cookie.expires) + "\t" + cookie.name + "\t" + cookie.value;
}

} // namespace lt
