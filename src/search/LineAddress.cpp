/*
 * Reads list addresses the way an address bar would. schemeLength and namesItsScheme decide
 * whether an address starts with its own scheme. addressProblem checks the scheme, the authority,
 * the host and the length, and says in words why an address cannot be loaded. siteOfAddress takes
 * the host in lower case. An address without a scheme is read as a web address whose authority
 * comes first, unless it starts with "/".
 */
#include "search/LineAddress.h"

#include "text/AsciiText.h"
#include "text/LineReader.h"
#include "text/TextEncoding.h"

#include <algorithm>

namespace lt {

std::size_t schemeLength(std::string_view address)
{
    auto isAlpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (address.empty() || !isAlpha(address[0]))
        return 0;
    std::size_t i = 1;
    while (i < address.size() && (isAlpha(address[i]) || (address[i] >= '0' && address[i] <= '9')
                                  || address[i] == '+' || address[i] == '-' || address[i] == '.'))
        ++i;
    return i < address.size() && address[i] == ':' ? i : 0;
}

bool namesItsScheme(std::string_view address)
{
    static const char* const known[] = {"http", "https", "file", "ftp", "about", "data", "blob", "javascript",
                                        "mailto", "tel", "sms", "news", "ws", "wss", "view-source", "filesystem"};
    const std::size_t n = schemeLength(address);
    if (n == 0)
        return false;
    // Any scheme followed by "//" counts. "localhost:8080/x" has the scheme-shaped "localhost",
    // but no "//" follows and it is not known, so it is false.
    if (address.substr(n + 1, 2) == "//")
        return true;
    const std::string scheme = foldCase(address.substr(0, n));
    for (const char* k : known)
        if (scheme == k)
            return true;
    return false;
}

namespace {

bool isHexDigit(char c)
{
    return hexValue(c) >= 0;
}

// A host name is read with its escapes decoded, as browsers read it: it
// must then be UTF-8 text without the characters no host may hold (a
// blank, "%", "/", ...). "junk%FF%FE" and "a%20b.example" name no host.
bool isHostName(std::string_view host)
{
    std::string decoded;
    decoded.reserve(host.size());
    for (std::size_t i = 0; i < host.size(); ++i) {
        // An escape needs two hex digits after the "%". A "%" without them stays as it is and then
        // fails the character check below.
        if (host[i] == '%' && i + 2 < host.size() && isHexDigit(host[i + 1]) && isHexDigit(host[i + 2])) {
            // For example, "%41" decodes to "A".
            decoded += static_cast<char>(std::stoi(std::string(host.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        } else {
            decoded += host[i];
        }
    }
    if (!isValidUtf8(decoded))
        return false;
    for (const char c : decoded) {
        const auto u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u == 0x7f || std::string_view("#%/:<>?@[\\]^|").find(c) != std::string_view::npos)
            return false;
    }
    return true;
}

// The authority of a web address (what follows "//" up to its path) names a
// host, and a port when one is given.
bool isAuthority(std::string_view authority)
{
    // Anything up to the last "@" is user information and is not checked.
    if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos)
        authority.remove_prefix(at + 1);
    std::string_view host = authority;
    std::string_view port;
    // A bracketed host must hold hex digits, ":" and "." only, with at least one ":". "[]" is
    // refused, and only a port may follow the "]".
    if (!host.empty() && host[0] == '[') {
        const std::size_t close = host.find(']');
        if (close == std::string_view::npos || close == 1)
            return false;
        const std::string_view inside = host.substr(1, close - 1);
        if (!std::all_of(inside.begin(), inside.end(),
                         [](char c) { return isHexDigit(c) || c == ':' || c == '.'; })
            || inside.find(':') == std::string_view::npos)
            return false;
        port = host.substr(close + 1);
        if (!port.empty() && port[0] != ':')
            return false;
        host = inside;
    } else {
        // The first ":" starts the port.
        const std::size_t colon = host.find(':');
        if (colon != std::string_view::npos) {
            port = host.substr(colon);
            host = host.substr(0, colon);
        }
        if (host.empty())
            return false;
        // What a host name may hold; bytes of international names are
        // the engine's to encode.
        for (const char c : host) {
            const auto u = static_cast<unsigned char>(c);
            // Bytes of 0x80 and up pass here.
            if (u < 0x80 && !((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
                               || c == '.' || c == '-' || c == '_' || c == '~' || c == '%'))
                return false;
        }
    }
    if (!port.empty()) {
        port.remove_prefix(1);
        // A bare ":" with no digits is taken. The five-digit limit comes before stol, so the
        // number always fits; ":65536" is refused.
        if (port.size() > 5 || !std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; })
            || (!port.empty() && std::stol(std::string(port)) > 65535))
            return false;
    }
    return true;
}

std::string_view authorityOf(std::string_view rest)
{
    // A backslash ends the authority as "/" does.
    return rest.substr(0, rest.find_first_of("/?#\\"));
}

// Why an authority that isAuthority() takes still names no host.
std::optional<std::string> hostProblem(std::string_view authority)
{
    if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos)
        authority.remove_prefix(at + 1);
    // A bracketed host is judged by isAuthority only.
    if (!authority.empty() && authority[0] == '[')
        return std::nullopt;
    if (!isHostName(authority.substr(0, authority.find(':'))))
        return "bad host name";
    return std::nullopt;
}

} // namespace

std::optional<std::string> addressProblem(std::string_view address)
{
    // The length is checked before anything else, so an oversized empty-looking check never runs
    // on it.
    if (address.size() > kLongestAddress)
        return "address longer than 2 MiB";
    if (address.empty())
        return std::nullopt;
    // Any control byte, or DEL, anywhere refuses the address.
    for (const char c : address)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            return "not an address";
    if (namesItsScheme(address)) {
        const std::size_t n = schemeLength(address);
        const std::string scheme = foldCase(address.substr(0, n));
        static const char* const loaded[] = {"file", "about", "data", "blob", "chrome", "view-source", "qrc"};
        if (scheme == "http" || scheme == "https") {
            // n + 3 skips the ":" and the "//".
            if (address.substr(n + 1, 2) != "//" || !isAuthority(authorityOf(address.substr(n + 3))))
                return "not an address";
            if (address.size() > kLongestSentAddress)
                return "address longer than 64 KiB, more than web servers take";
            return hostProblem(authorityOf(address.substr(n + 3)));
        }
        if (std::find(std::begin(loaded), std::end(loaded), scheme) != std::end(loaded))
            return std::nullopt;
        return "unsupported scheme " + scheme;
    }
    // As an address bar reads it: a file's path, or a web address without
    // its scheme.
    if (address[0] == '/')
        return std::nullopt;
    // For example, "example.com/a" is checked with the authority "example.com".
    if (!isAuthority(authorityOf(address)))
        return "not an address";
    if (address.size() > kLongestSentAddress)
        return "address longer than 64 KiB, more than web servers take";
    return hostProblem(authorityOf(address));
}

std::string siteOfAddress(std::string_view address)
{
    std::string_view rest = address;
    if (namesItsScheme(address)) {
        const std::size_t n = schemeLength(address);
        const std::string scheme = foldCase(address.substr(0, n));
        if ((scheme != "http" && scheme != "https") || address.substr(n + 1, 2) != "//")
            return {};
        rest = address.substr(n + 3);
    } else if (address.empty() || address[0] == '/') {
        return {};
    }
    std::string_view host = rest.substr(0, rest.find_first_of("/?#\\"));
    if (const std::size_t at = host.rfind('@'); at != std::string_view::npos)
        host.remove_prefix(at + 1);
    if (!host.empty() && host[0] == '[')
        host = host.substr(0, host.find(']') + 1);
    else
        host = host.substr(0, host.find(':'));
    return foldCase(host);
}

} // namespace lt
