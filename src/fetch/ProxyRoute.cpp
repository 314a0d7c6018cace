/*
 * Maps the run's proxy choice to curl options per scheme. It picks the URI the rules give for http
 * or https and rewrites socks5 to socks5h. It takes the proxy host to find its login. It converts
 * the bypass list to curl's no_proxy, with loopback and link-local entries appended.
 */
#include "fetch/ProxyRoute.h"

#include <algorithm>
#include <vector>

namespace lt {

namespace {

// Chromium's implicit bypass rules, in curl's terms.
constexpr const char* kNeverProxied = "localhost,127.0.0.0/8,::1,169.254.0.0/16,fe80::/10";

// The URI for scheme among the rules; empty when they name none.
std::string ruleFor(const std::string& rules, std::string_view scheme)
{
    // Without '=', one URI serves every scheme, so the rules are returned whole.
    if (rules.find('=') == std::string::npos)
        return rules;
    std::size_t at = 0;
    // The <= lets the rule after the last ';' be read; for "http=a:1;https=b:2" and https, the
    // first key "http" fails to match and "b:2" is returned.
    while (at <= rules.size()) {
        const std::size_t end = std::min(rules.find(';', at), rules.size());
        const std::string rule = rules.substr(at, end - at);
        const std::size_t eq = rule.find('=');
        // The key must equal the scheme exactly, case included.
        if (eq != std::string::npos && rule.compare(0, eq, scheme) == 0)
            return rule.substr(eq + 1);
        at = end + 1;
    }
    return {};
}

// The engine's URIs always carry a port.
std::string hostOf(const std::string& uri)
{
    const std::size_t scheme = uri.find("://");
    const std::string rest = scheme == std::string::npos ? uri : uri.substr(scheme + 3);
    if (!rest.empty() && rest.front() == '[')
        return rest.substr(1, rest.find(']') - 1);
    return rest.substr(0, rest.rfind(':'));
}

} // namespace

std::string curlNoProxy(const std::string& bypass)
{
    std::vector<std::string> names;
    std::size_t at = 0;
    // Empty entries are skipped and duplicates kept once.
    while (at < bypass.size()) {
        const std::size_t end = std::min(bypass.find(',', at), bypass.size());
        std::string entry = bypass.substr(at, end - at);
        at = end + 1;
        if (entry.rfind("*.", 0) == 0)
            entry.erase(0, 2);
        if (!entry.empty() && entry.front() == '[')
            entry.erase(std::remove_if(entry.begin(), entry.end(), [](char c) { return c == '[' || c == ']'; }),
                        entry.end());
        if (!entry.empty() && std::find(names.begin(), names.end(), entry) == names.end())
            names.push_back(entry);
    }
    std::string out;
    for (const std::string& name : names)
        out += name + ",";
    // Each name ends in a comma, so the fixed list follows directly; an empty bypass yields
    // kNeverProxied alone.
    return out + kNeverProxied;
}

ProxyRoute proxyRoute(const ProxyChoice& choice, std::string_view scheme)
{
    ProxyRoute route;
    // Direct and System give an empty route: no proxy.
    if (choice.kind != ProxyChoice::Kind::Servers)
        return route;
    std::string uri = ruleFor(choice.rules, scheme);
    if (uri.empty())
        return route;
    // The engine's SOCKS 5 lets the proxy find the host's address: curl's socks5h.
    if (uri.rfind("socks5://", 0) == 0)
        uri = "socks5h" + uri.substr(6);
    route.proxy = uri;
    route.host = hostOf(uri);
    route.noProxy = curlNoProxy(choice.bypass);
    // The login points into choice.logins, which must outlive the route.
    route.login = proxyLoginFor(choice.logins, route.host);
    return route;
}

} // namespace lt
