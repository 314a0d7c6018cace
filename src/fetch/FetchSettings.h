#pragma once
#include "net/CookieFile.h"
#include "net/HttpHeader.h"
#include "net/ProxyChoice.h"

#include <cstddef>
#include <string>
#include <vector>

namespace lt {

// What every request of a run carries and how far it goes, as the browser
// reading of the same command would send and follow it.
struct FetchSettings {
    // The engine's own user agent when the command gives none.
    std::string userAgent;
    // As the engine sends it (the profile's languages).
    std::string acceptLanguage;
    // --header: each replaces the fetcher's own header of the same name.
    std::vector<HttpHeader> headers;
    // --cookies: every request starts with these and nothing else, so
    // what one page's answers set never reaches another page.
    std::vector<Cookie> cookies;
    // System counts as Direct: as curl, the desktop's settings do not count.
    ProxyChoice proxy;
    // --insecure: certificates that nobody trusted vouches for are accepted.
    bool insecure = false;
    // --resolve: "HOST:PORT:ADDRESS[,ADDRESS]..." as resolveEntry checks it.
    std::vector<std::string> resolve;
    // A decoded body longer than this is not read: the page fails.
    std::size_t maxBodyBytes = kDefaultMaxBodyBytes;
    int maxRedirects = kMaxRedirects;
    // Connections to one host at once. The engine holds 6 per browser
    // context, and a run's pages each have a context of their own: a run
    // that reads as many pages of a site at once as it lets the browser
    // read needs as many here, or its readings wait for each other.
    int connectionsPerHost = kConnectionsPerHost;

    static constexpr std::size_t kDefaultMaxBodyBytes = std::size_t{32} << 20;
    // Chromium's bound on a response's headers: past it, the load fails
    // with ERR_RESPONSE_HEADERS_TOO_BIG.
    static constexpr std::size_t kMostHeaderBytes = std::size_t{256} << 10;
    // Chromium's limits: redirects in a row, connections to one host (or,
    // through a proxy, to the proxy) and in all.
    static constexpr int kMaxRedirects = 20;
    static constexpr int kConnectionsPerHost = 6;
    static constexpr int kConnectionsPerProxy = 32;
    static constexpr int kConnections = 256;
};

// The Accept of a document the browser navigates to.
inline constexpr const char* kDocumentAccept =
    "text/html,application/xhtml+xml,application/xml;q=0.9,image/avif,image/webp,image/apng,*/*;q=0.8,"
    "application/signed-exchange;v=b3;q=0.7";

} // namespace lt
