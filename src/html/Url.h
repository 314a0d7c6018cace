#pragma once
#include <string>
#include <string_view>

namespace lt {

// Writes a URL's query in the encoding of the document it stands in.
class QueryEncoder {
public:
    virtual ~QueryEncoder() = default;
    // Appends text (UTF-8) in the encoding; a character the encoding lacks
    // as "%26%23" its decimal code point "%3B" (an escaped "&#N;").
    virtual void encode(std::string_view text, std::string& out) const = 0;
};

// Where each part of a URL stands in its text; len -1: the part is absent.
struct UrlRange {
    int begin = 0;
    int len = -1;
    int end() const { return begin + len; }
    bool present() const { return len >= 0; }
    bool nonEmpty() const { return len > 0; }
};

struct UrlRanges {
    UrlRange scheme, username, password, host, port, path, query, ref;
};

// A URL read and written as Chromium's URL library does it (the one behind
// a link's href and location.href in the engine), not as the URL Standard
// or QUrl would: leading and trailing C0 controls and spaces dropped, tabs
// and line breaks removed (not in "data:"), backslashes as slashes in
// http-like URLs, "http:rel" relative to an http base, dot segments
// resolved, escapes of unreserved characters in the path decoded, default
// ports dropped, IPv4 in any number form, IPv6 compressed, international
// host names in punycode (UTS 46, transitional, with the bidi check), and
// each part escaped with its own set. A query is written in the document's
// encoding (QueryEncoder), everything else in UTF-8.
//
// A URL that is not valid still has a text: the engine's href gives what
// the canonicalizer wrote up to and past the fault ("http://a%20b/" for a
// host with a space), and so does href().
class Url {
public:
    Url() = default;
    // An absolute URL; input is UTF-8.
    static Url parse(std::string_view input);
    // input (UTF-8) read against this URL as a link's href is; query, when
    // given, encodes a query that is not ASCII.
    Url resolve(std::string_view input, const QueryEncoder* query = nullptr) const;

    const std::string& href() const { return href_; }
    bool valid() const { return valid_; }
    bool empty() const { return href_.empty(); }
    const UrlRanges& ranges() const { return ranges_; }
    std::string_view scheme() const { return part(ranges_.scheme); }
    std::string_view host() const { return part(ranges_.host); }
    // True for the schemes the engine parses with a host and a path (http,
    // https, ws, wss, ftp, file and its own).
    bool standard() const;

private:
    std::string_view part(const UrlRange& p) const
    {
        return p.present() ? std::string_view(href_).substr(static_cast<std::size_t>(p.begin),
                                                             static_cast<std::size_t>(p.len))
                           : std::string_view();
    }

    std::string href_;
    UrlRanges ranges_;
    bool valid_ = false;
};

} // namespace lt
