/*
 * Normalizes an absolute http or https address into a CrawlAddress. The text is cleaned of
 * controls and split into scheme, user info, host, port, path, query and fragment. Each part is
 * put into one spelling, then the key is joined back together. ASCII hosts are lower-cased, other
 * hosts go through IDNA, IPv6 hosts through an inet_pton/inet_ntop round trip, and paths through
 * canonical escapes and dot-segment removal. Every refusal is raised as Error with a message
 * naming what is wrong.
 */
#include "crawl/CrawlAddress.h"

#include "base/Error.h"
#include "crawl/PercentEncoding.h"

#include <arpa/inet.h>
#include <idn2.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace lt {

namespace {

char lower(char c)
{
    // ASCII only and independent of the C locale, so the bytes of UTF-8 text are never changed.
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Leading and trailing C0 controls and spaces go; tabs and line breaks
// inside go too, as browsers drop them from typed or pasted addresses.
std::string cleaned(std::string_view s)
{
    // Bytes up to ' ' count as blank. Bytes from 0x80 up are read unsigned and never trimmed, so
    // UTF-8 at either end survives.
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ')
        s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ')
        s.remove_suffix(1);
    std::string out;
    out.reserve(s.size());
    for (char c : s) {
        if (c != '\t' && c != '\n' && c != '\r')
            out += c;
    }
    return out;
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    c = lower(c);
    // Returns -1 for anything that is not a hex digit; percentDecoded checks for that.
    return (c >= 'a' && c <= 'f') ? c - 'a' + 10 : -1;
}

std::string percentDecoded(std::string_view s)
{
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        // A '%' without two hex digits after it is kept as written, as in "100%" or "%zz". "%41"
        // becomes "A".
        if (s[i] == '%' && i + 2 < s.size() && hexValue(s[i + 1]) >= 0 && hexValue(s[i + 2]) >= 0) {
            out += static_cast<char>(hexValue(s[i + 1]) * 16 + hexValue(s[i + 2]));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

std::string ipv6Host(std::string_view inside)
{
    const std::string text(inside);
    in6_addr a{};
    // The round trip gives one spelling per address: "0:0:0:0:0:0:0:1" and "::1" both become
    // "[::1]".
    if (::inet_pton(AF_INET6, text.c_str(), &a) != 1)
        throw Error("bad IPv6 address [" + text + "]");
    char buf[INET6_ADDRSTRLEN];
    ::inet_ntop(AF_INET6, &a, buf, sizeof buf);
    return "[" + std::string(buf) + "]";
}

std::string hostName(std::string_view written)
{
    // Decoding first means a percent-encoded host meets the same lower-casing, IDNA step and
    // character check as a plainly written one.
    std::string host = percentDecoded(written);
    const bool ascii
        = std::all_of(host.begin(), host.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    // A pure ASCII host is only lower-cased and never passed to idn2. Any other host is converted
    // to its ACE form.
    if (ascii) {
        std::transform(host.begin(), host.end(), host.begin(), lower);
    } else {
        char* ace = nullptr;
        const int rc = idn2_to_ascii_8z(host.c_str(), &ace, IDN2_NFC_INPUT | IDN2_NONTRANSITIONAL);
        if (rc != IDN2_OK)
            throw Error("host name " + host + " is refused: " + idn2_strerror(rc));
        host = ace;
        // The string idn2 allocated has been copied into host, so it is freed here.
        idn2_free(ace);
    }
    if (host.empty())
        throw Error("address without a host");
    // The check runs after decoding, so a forbidden byte written as %XX is caught too: "a%2Fb"
    // decodes to "a/b" and is refused.
    for (unsigned char c : host) {
        if (c <= ' ' || std::string_view("#%/:<>?@[\\]^|").find(static_cast<char>(c)) != std::string_view::npos)
            throw Error("host name " + host + " holds a character no host may hold");
    }
    return host;
}

// RFC 3986 5.2.4, on a path that starts with "/".
std::string withoutDotSegments(const std::string& path)
{
    std::vector<std::string_view> kept;
    std::string_view rest(path);
    rest.remove_prefix(1);
    bool trailingSlash = false;
    // For example, "/a/b/.." keeps "a", drops "b" at the "..", and keeps the trailing slash
    // because ".." came last, giving "/a/". "/a/.." ends with nothing kept and becomes "/".
    while (true) {
        const std::size_t slash = rest.find('/');
        const std::string_view seg = rest.substr(0, slash);
        const bool last = slash == std::string_view::npos;
        if (seg == ".") {
            trailingSlash = last;
        } else if (seg == "..") {
            // A ".." at the root has nothing to drop and is simply discarded.
            if (!kept.empty())
                kept.pop_back();
            trailingSlash = last;
        } else {
            // Empty segments are kept, so "/a//b" keeps its double slash.
            kept.push_back(seg);
            trailingSlash = false;
        }
        if (last)
            break;
        rest.remove_prefix(slash + 1);
    }
    std::string out;
    out.reserve(path.size());
    for (const std::string_view seg : kept) {
        out += '/';
        out += seg;
    }
    if (trailingSlash || out.empty())
        out += '/';
    return out;
}

} // namespace

CrawlAddress crawlAddress(std::string_view address)
{
    const std::string text = cleaned(address);
    // Without a colon the scheme stays empty and the check below refuses the address.
    const std::size_t colon = text.find(':');
    CrawlAddress a;
    if (colon != std::string::npos) {
        a.scheme = text.substr(0, colon);
        std::transform(a.scheme.begin(), a.scheme.end(), a.scheme.begin(), lower);
    }
    if (a.scheme != "http" && a.scheme != "https")
        throw Error("not an http or https address");
    std::size_t at = colon + 1;
    while (at < text.size() && (text[at] == '/' || text[at] == '\\'))
        ++at;
    const std::size_t authorityEnd = std::min(text.find_first_of("/\\?#", at), text.size());
    std::string_view authority = std::string_view(text).substr(at, authorityEnd - at);

    std::string userInfo;
    // The last '@' ends the user info, so an earlier '@' stays part of the user name.
    if (const std::size_t userEnd = authority.rfind('@'); userEnd != std::string_view::npos) {
        userInfo = canonicalEscapes(authority.substr(0, userEnd), AddressPart::UserInfo) + "@";
        authority.remove_prefix(userEnd + 1);
    }
    std::string_view portText;
    if (!authority.empty() && authority.front() == '[') {
        const std::size_t close = authority.find(']');
        if (close == std::string_view::npos)
            throw Error("bad IPv6 address " + std::string(authority));
        a.host = ipv6Host(authority.substr(1, close - 1));
        std::string_view after = authority.substr(close + 1);
        if (!after.empty() && after.front() != ':')
            throw Error("bad host " + std::string(authority));
        if (!after.empty())
            portText = after.substr(1);
    } else {
        // Outside brackets the last ':' starts the port. "host:" leaves portText empty, so the
        // default port applies.
        const std::size_t portColon = authority.rfind(':');
        if (portColon != std::string_view::npos) {
            portText = authority.substr(portColon + 1);
            authority = authority.substr(0, portColon);
        }
        a.host = hostName(authority);
    }
    const int defaultPort = a.scheme == "http" ? 80 : 443;
    a.port = defaultPort;
    if (!portText.empty()) {
        // Allowing at most five digits keeps atoi in range and rules out signs. "08080" is read as
        // 8080.
        if (portText.size() > 5
            || !std::all_of(portText.begin(), portText.end(), [](char c) { return c >= '0' && c <= '9'; }))
            throw Error("bad port " + std::string(portText));
        a.port = std::atoi(std::string(portText).c_str());
        if (a.port > 65535)
            throw Error("bad port " + std::string(portText));
    }

    // The path runs from the authority's end to the first '?' or '#'. It is either empty or starts
    // with '/' or '\'.
    const std::size_t pathEnd = std::min(text.find_first_of("?#", authorityEnd), text.size());
    std::string path = text.substr(authorityEnd, pathEnd - authorityEnd);
    std::replace(path.begin(), path.end(), '\\', '/');
    // An empty path becomes "/". Otherwise its leading '/' is removed before canonicalEscapes and
    // written back in front of the result.
    path = withoutDotSegments(
        "/" + canonicalEscapes(path.empty() || path[0] != '/' ? path : path.substr(1), AddressPart::Path));

    a.key = a.scheme + "://" + userInfo + a.host;
    if (a.port != defaultPort)
        a.key += ":" + std::to_string(a.port);
    a.key += path;
    // Searched from pathEnd, so this is either the first '#' after the path or npos.
    std::size_t fragmentAt = text.find('#', pathEnd);
    // A bare "?" still leaves the key ending in "?", which keeps it apart from the same address
    // without one.
    if (pathEnd < text.size() && text[pathEnd] == '?') {
        const std::size_t queryEnd = std::min(fragmentAt, text.size());
        a.key += "?"
            + canonicalEscapes(std::string_view(text).substr(pathEnd + 1, queryEnd - pathEnd - 1), AddressPart::Query);
    }
    // The fragment goes only into load, never into key. A lone "#" leaves load ending in "#".
    a.load = a.key;
    if (fragmentAt != std::string::npos)
        a.load += "#" + canonicalEscapes(std::string_view(text).substr(fragmentAt + 1), AddressPart::Fragment);
    return a;
}

std::string_view CrawlAddress::pathAndQuery() const
{
    // Searching from just past "://" keeps that separator's own slashes from being taken as the
    // start of the path.
    const std::size_t hostAt = key.find("://") + 3;
    return std::string_view(key).substr(key.find('/', hostAt));
}

} // namespace lt
