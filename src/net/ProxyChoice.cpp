/*
 * Turns proxy settings, given as one curl-style address or as curl's environment variables, into a
 * ProxyChoice that proxySwitches renders as the browser engine's switches. parseServer checks one
 * address and splits it into a ProxyServer. proxyFromUrl and proxyFromEnvironment build the
 * engine's rules from that server and record its login through addLogin. proxyFromEnvironment also
 * turns no_proxy into bypass rules. Logins are stored by lowercase host without brackets, the same
 * form proxyLoginFor looks them up by, and each error raised names the option or variable the text
 * came from.
 */
#include "net/ProxyChoice.h"
#include "text/AsciiText.h"

#include "base/Error.h"

#include <algorithm>
#include <cstdlib>

namespace lt {

namespace {

// Lowercases ASCII letters only; other bytes, UTF-8 included, pass unchanged whatever the locale.
std::string lowerCase(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return text;
}

// True only for a non-empty run of ASCII digits, so a sign or blank never reaches atoi.
bool isDigits(const std::string& text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) { return c >= '0' && c <= '9'; });
}

// Userinfo is percent-encoded, as in any URL: "p%40ss" is "p@ss".
std::string percentDecoded(const std::string& text, const std::string& what)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // high is read only when two characters follow the '%'; otherwise -1 makes low -1 too and
        // the throw follows, so a trailing "%4" is refused.
        const int high = i + 2 < text.size() ? hexValue(text[i + 1]) : -1;
        const int low = high >= 0 ? hexValue(text[i + 2]) : -1;
        if (low < 0)
            throw Error(what + ": '%' in a user name or password must be followed by two hexadecimal digits");
        // "%40" gives 4 * 16 + 0 = 64, the '@'.
        out += static_cast<char>(high * 16 + low);
        // Passes the two hex digits; the loop's ++i then moves past the second.
        i += 2;
    }
    return out;
}

// One parsed proxy address; hasLogin is set by an '@' in it, and when set the user is not empty
// though the password may be.
struct ProxyServer {
    std::string scheme; // as the engine names it
    std::string host;
    int port = 0;
    std::string user;
    std::string password;
    bool hasLogin = false;

    std::string uri() const
    {
        const bool ipv6 = host.find(':') != std::string::npos;
        return scheme + "://" + (ipv6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
    }
};

ProxyServer parseServer(const std::string& url, const std::string& what)
{
    const std::string example = " (like http://HOST:PORT or socks5://HOST:PORT)";
    if (url.find_first_of(" \t\r\n") != std::string::npos)
        throw Error(what + ": a proxy address has no blanks: '" + url + "'");
    ProxyServer server;
    std::string rest = url;
    std::string scheme = "http";
    // Without "://" the scheme stays http, so a bare "host:8080" is an HTTP proxy.
    if (const std::size_t at = rest.find("://"); at != std::string::npos) {
        scheme = lowerCase(rest.substr(0, at));
        rest = rest.substr(at + 3);
    }
    // curl's socks4a and socks5h let the proxy find the host's address; the
    // engine's SOCKS 5 always does, and its SOCKS 4 never can.
    if (scheme == "http" || scheme == "https")
        server.scheme = scheme;
    else if (scheme == "socks4" || scheme == "socks4a")
        server.scheme = "socks4";
    else if (scheme == "socks5" || scheme == "socks5h")
        server.scheme = "socks5";
    else
        throw Error(what + ": '" + url + "' is not a proxy address: the scheme is http, https, socks4, socks4a, "
                    "socks5 or socks5h, not '" + scheme + "'");
    // One trailing slash is allowed; any '/', '?' or '#' still left is a path, query or fragment.
    // This runs before the '@' split, so a '/' in a password must be percent-encoded.
    if (!rest.empty() && rest.back() == '/')
        rest.pop_back();
    if (rest.find_first_of("/?#") != std::string::npos)
        throw Error(what + ": '" + url + "' is not a proxy address: it has no path" + example);

    // The last '@' ends the userinfo so that an unencoded '@' in the password keeps the host
    // whole: "u:p@ss@h" gives user "u", password "p@ss", host "h".
    if (const std::size_t at = rest.rfind('@'); at != std::string::npos) {
        const std::string userinfo = rest.substr(0, at);
        rest = rest.substr(at + 1);
        // The first colon splits user from password, so a password may hold colons.
        const std::size_t colon = userinfo.find(':');
        server.user = percentDecoded(userinfo.substr(0, colon), what);
        if (colon != std::string::npos)
            server.password = percentDecoded(userinfo.substr(colon + 1), what);
        // Set even for "user@" with no password.
        server.hasLogin = true;
        if (server.user.empty())
            throw Error(what + ": '" + url + "' has a password but no user name");
        if (server.scheme == "socks4" || server.scheme == "socks5")
            throw Error(what + ": the browser engine cannot log in to a SOCKS proxy; give an HTTP proxy for one "
                        "that asks for a user name and password");
    }

    std::string port;
    if (!rest.empty() && rest[0] == '[') {
        const std::size_t close = rest.find(']');
        if (close == std::string::npos)
            throw Error(what + ": '" + url + "' is not a proxy address: '[' without ']'");
        // close is at least 1 here, so "[]" gives an empty host, refused below.
        server.host = lowerCase(rest.substr(1, close - 1));
        const std::string after = rest.substr(close + 1);
        if (!after.empty() && after[0] != ':')
            throw Error(what + ": '" + url + "' is not a proxy address" + example);
        if (!after.empty())
            port = after.substr(1);
        // Checks only the characters (hex digits, colons, dots for an IPv4 tail), not the
        // address's shape.
        if (server.host.empty() || server.host.find_first_not_of("0123456789abcdef:.") != std::string::npos)
            throw Error(what + ": '" + url + "' is not a proxy address: no IPv6 address between [ and ]");
    } else {
        // The first colon starts the port, so an unbracketed IPv6 address is refused here or as a
        // port.
        const std::size_t colon = rest.find(':');
        server.host = lowerCase(rest.substr(0, colon));
        if (colon != std::string::npos)
            port = rest.substr(colon + 1);
        // IPv4 addresses pass as names.
        const bool nameLike = !server.host.empty()
            && server.host.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789.-_") == std::string::npos
            && server.host.front() != '.' && server.host.front() != '-';
        if (!nameLike)
            throw Error(what + ": '" + url + "' is not a proxy address: no host name" + example);
    }
    if (port.empty()) {
        // curl's defaults.
        server.port = server.scheme == "https" ? 443 : 1080;
    } else {
        // At most five digits keeps atoi from overflowing; "080" gives 80, "65536" and "0" are
        // refused.
        const int n = isDigits(port) && port.size() <= 5 ? std::atoi(port.c_str()) : 0;
        if (n < 1 || n > 65535)
            throw Error(what + ": '" + url + "' is not a proxy address: the port is a number from 1 to 65535, not '"
                        + port + "'");
        server.port = n;
    }
    return server;
}

// A second server on a host that already has a login (the http and https proxies of the
// environment) leaves the first login in place.
void addLogin(ProxyChoice& choice, const ProxyServer& server)
{
    if (server.hasLogin && !proxyLoginFor(choice.logins, server.host))
        choice.logins.push_back(ProxyLogin{server.host, server.user, server.password});
}

// no_proxy as curl reads it (a name stands for itself and every name under
// it, a leading dot changes nothing) in the engine's bypass rules (a name
// stands for itself alone).
std::string bypassRules(const std::string& noProxy, bool& everything)
{
    std::string rules;
    const auto add = [&rules](const std::string& rule) { rules += (rules.empty() ? "" : ",") + rule; };
    std::size_t at = 0;
    while (at < noProxy.size()) {
        // Commas, blanks and tabs all end an entry, so "a, b" yields an empty entry between them,
        // passed over below.
        const std::size_t end = std::min(noProxy.find_first_of(", \t", at), noProxy.size());
        std::string entry = lowerCase(noProxy.substr(at, end - at));
        // Past the last entry at goes beyond the size, which ends the loop.
        at = end + 1;
        // "*" drops every rule made so far and sends everything direct.
        if (entry == "*") {
            everything = true;
            return {};
        }
        // Brackets go, whatever follows ']' stays: "[fe80::]/64" becomes "fe80::/64".
        if (!entry.empty() && entry.front() == '[') {
            const std::size_t close = entry.find(']');
            entry = entry.substr(1, close == std::string::npos ? std::string::npos : close - 1)
                + (close == std::string::npos ? "" : entry.substr(close + 1));
        }
        // A host:port entry has only one colon and goes on to the name case.
        if (std::count(entry.begin(), entry.end(), ':') > 1) {
            // IPv6, with or without a prefix length.
            add(entry.find('/') != std::string::npos ? entry : "[" + entry + "]");
            continue;
        }
        // Dots at either end are dropped, so ".example.com" and "example.com" give the same rules.
        while (!entry.empty() && entry.front() == '.')
            entry.erase(0, 1);
        while (!entry.empty() && entry.back() == '.')
            entry.pop_back();
        if (entry.empty())
            continue;
        // Only digits, dots and slashes: given once, as "*." means nothing before an address.
        if (entry.find_first_not_of("0123456789./") == std::string::npos) {
            add(entry); // an IPv4 address or range
            continue;
        }
        // "example.com" gives "example.com,*.example.com", the name and every name under it.
        add(entry);
        add("*." + entry);
    }
    return rules;
}

} // namespace

// "[::1]" finds the login stored for "::1", as parseServer stores hosts. The pointer holds while
// logins is unchanged.
const ProxyLogin* proxyLoginFor(const std::vector<ProxyLogin>& logins, const std::string& host)
{
    std::string name = lowerCase(host);
    if (name.size() > 2 && name.front() == '[' && name.back() == ']')
        name = name.substr(1, name.size() - 2);
    for (const ProxyLogin& login : logins)
        if (login.host == name)
            return &login;
    return nullptr;
}

ProxyChoice proxyFromUrl(const std::string& url, const std::string& what)
{
    // Refused before parsing so that the message asks for an address rather than a host.
    if (url.empty())
        throw Error(what + " needs a proxy address (like http://HOST:PORT or socks5://HOST:PORT)");
    const ProxyServer server = parseServer(url, what);
    ProxyChoice choice;
    // One server for every scheme, and no bypass.
    choice.kind = ProxyChoice::Kind::Servers;
    choice.rules = server.uri();
    addLogin(choice, server);
    return choice;
}

EnvironmentReader processEnvironment()
{
    // Each call of the reader reads the environment as it is then, and tells an unset variable
    // (nullopt) from a set one.
    return [](const char* name) -> std::optional<std::string> {
        const char* value = std::getenv(name);
        if (!value)
            return std::nullopt;
        return std::string(value);
    };
}

ProxyChoice proxyFromEnvironment(const EnvironmentReader& variable)
{
    struct Found {
        std::string name;
        std::string value;
    };
    // Tries names in order, lowercase first; a variable set to "" counts as unset.
    const auto first = [&variable](std::initializer_list<const char*> names) -> std::optional<Found> {
        for (const char* name : names)
            if (std::optional<std::string> value = variable(name); value && !value->empty())
                return Found{name, *value};
        return std::nullopt;
    };
    // curl never reads HTTP_PROXY: in a CGI program it would be the
    // request's "Proxy:" header.
    const std::optional<Found> all = first({"all_proxy", "ALL_PROXY"});
    std::optional<Found> http = first({"http_proxy"});
    std::optional<Found> https = first({"https_proxy", "HTTPS_PROXY"});
    // all_proxy fills whichever of the two is missing.
    if (!http)
        http = all;
    if (!https)
        https = all;
    if (!http && !https)
        return {};

    ProxyChoice choice;
    bool everything = false;
    // no_proxy is read first so that "*" returns before any proxy address is parsed, a bad one
    // included.
    if (const std::optional<Found> noProxy = first({"no_proxy", "NO_PROXY"}))
        choice.bypass = bypassRules(noProxy->value, everything);
    if (everything) {
        // As curl: the proxy variables are then not even read.
        choice.kind = ProxyChoice::Kind::Direct;
        return choice;
    }
    std::optional<ProxyServer> forHttp;
    std::optional<ProxyServer> forHttps;
    // Each address is parsed with the name of the variable that held it, so an error says
    // "https_proxy" and not "all_proxy".
    if (http)
        forHttp = parseServer(http->value, http->name);
    if (https)
        forHttps = parseServer(https->value, https->name);
    choice.kind = ProxyChoice::Kind::Servers;
    if (forHttp && forHttps && forHttp->uri() == forHttps->uri()) {
        choice.rules = forHttp->uri();
    } else {
        if (forHttp)
            choice.rules = "http=" + forHttp->uri();
        if (forHttps)
            choice.rules += (choice.rules.empty() ? "https=" : ";https=") + forHttps->uri();
    }
    // forHttp comes first, so on a host both name its login is the one kept.
    for (const std::optional<ProxyServer>& server : {forHttp, forHttps})
        if (server)
            addLogin(choice, *server);
    return choice;
}

std::vector<std::string> proxySwitches(const ProxyChoice& choice)
{
    // System adds no switch, leaving the engine's own setting; a bypass list is written only with
    // servers.
    switch (choice.kind) {
    case ProxyChoice::Kind::System:
        return {};
    case ProxyChoice::Kind::Direct:
        return {"--no-proxy-server"};
    case ProxyChoice::Kind::Servers:
        break;
    }
    std::vector<std::string> switches{"--proxy-server=" + choice.rules};
    if (!choice.bypass.empty())
        switches.push_back("--proxy-bypass-list=" + choice.bypass);
    return switches;
}

} // namespace lt
