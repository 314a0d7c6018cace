#pragma once
#include "net/ProxyChoice.h"

#include <string>
#include <string_view>

namespace lt {

// How curl carries the requests of one scheme through the run's proxy
// choice.
struct ProxyRoute {
    // CURLOPT_PROXY: "" for none, which also keeps curl from reading the
    // proxy variables again.
    std::string proxy;
    // The proxy's host (IPv6 without brackets), for its login and reports.
    std::string host;
    // CURLOPT_NOPROXY: the choice's bypass rules as curl reads them, and
    // this machine's own addresses, which the engine never sends to a proxy.
    std::string noProxy;
    const ProxyLogin* login = nullptr; // into the choice
};

// The route of requests for scheme ("http" or "https") through choice (its
// rules as the engine takes them: "URI" or "http=URI;https=URI"). System
// counts as Direct.
ProxyRoute proxyRoute(const ProxyChoice& choice, std::string_view scheme);

// The engine's bypass rules as curl's no_proxy: "*.name" and "name" both
// become "name" (curl's takes the names under it too), brackets leave IPv6
// addresses; loopback and link-local addresses and localhost are added.
std::string curlNoProxy(const std::string& bypass);

} // namespace lt
