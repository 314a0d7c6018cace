/*
 * Collects from curl's header lines the fields of the last response of a chain. A status line
 * starts each response and clears what the one before set. Set-Cookie values accumulate across all
 * of them.
 */
#include "fetch/ResponseHeaders.h"

#include "text/AsciiText.h"

#include <strings.h>

namespace lt {

namespace {

bool named(std::string_view name, const char* wanted)
{
    // The whole name must match in any case: "Content-Type-X" does not.
    return name.size() == std::char_traits<char>::length(wanted)
        && ::strncasecmp(name.data(), wanted, name.size()) == 0;
}

} // namespace

void ResponseHeaders::line(std::string_view line)
{
    // The byte count restarts at each status line and includes line endings, so it measures one
    // response's headers.
    if (line.substr(0, 5) == "HTTP/")
        bytes_ = 0;
    bytes_ += line.size();
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.remove_suffix(1);
    if (line.substr(0, 5) == "HTTP/") {
        contentType_.clear();
        refresh_.clear();
        retryAfter_.clear();
        attachment_ = false;
        return;
    }
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos)
        return;
    const std::string_view name = line.substr(0, colon);
    const std::string value(trimmedBlanks(line.substr(colon + 1)));
    if (named(name, "Content-Type"))
        contentType_ = value;
    else if (named(name, "Refresh"))
        refresh_ = value;
    else if (named(name, "Retry-After"))
        retryAfter_ = value;
    else if (named(name, "Set-Cookie"))
        setCookies_.push_back(value);
    else if (named(name, "Content-Disposition"))
        attachment_ = ::strncasecmp(value.c_str(), "attachment", 10) == 0;
}

} // namespace lt
