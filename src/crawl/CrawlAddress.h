#pragma once
#include <string>
#include <string_view>

namespace lt {

// An http(s) address in the one spelling a crawl keys its pages by. Two
// spellings of one page give one key; different pages never do:
// - the fragment is dropped (it stays in the form to load, where a page's
//   own script may route by it), scheme and host are lower case, the
//   default port is dropped, an empty path is "/";
// - a host in Unicode (or percent-encoded) is turned to its ACE form by
//   UTS 46 non-transitional processing, so "bücher.example" and
//   "xn--bcher-kva.example" agree; an IPv6 host is written as inet_ntop does;
// - path, query and user name are in canonical percent-encoding (see
//   canonicalEscapes), "." and ".." segments are resolved, and "\" reads
//   as "/" in the path, as browsers read http addresses.
// The query is kept as it is otherwise: its order and an empty "?" count.
struct CrawlAddress {
    std::string key;    // scheme://[user@]host[:port]/path[?query]
    std::string load;   // key, with "#fragment" when the address had one
    std::string scheme; // "http" or "https"
    std::string host;   // ACE, lower case; "[...]" for IPv6
    int port = 0;       // the port in use (80, 443 when none was written)

    // The path and query of the key, as robots.txt rules are matched.
    std::string_view pathAndQuery() const;
};

// Reads an absolute http or https address, as the harvest writes it
// (address-bar form: "/中文" decoded, Unicode hosts, "%20" kept) or as a
// list holds it. Throws Error for anything else: another scheme, no host,
// a bad port, a host UTS 46 refuses.
CrawlAddress crawlAddress(std::string_view address);

} // namespace lt
