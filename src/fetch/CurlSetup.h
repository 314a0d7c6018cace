#pragma once
#include "base/Ms.h"
#include "fetch/FetchSettings.h"
#include "fetch/ProxyRoute.h"

#include <curl/curl.h>
#include <string>

namespace lt {

// What the transfers of a run have in common, made once from its settings:
// the headers, the --resolve entries, the proxy routes, the DNS cache and
// TLS sessions its requests share (curl's share interface), and the cookies
// of --cookies that each request's own jar starts with. Used by one thread
// at a time.
class CurlSetup {
public:
    // Raises Error when curl cannot make it.
    explicit CurlSetup(FetchSettings settings);
    ~CurlSetup();
    CurlSetup(const CurlSetup&) = delete;
    CurlSetup& operator=(const CurlSetup&) = delete;

    // The options every request of the run has, on a new handle.
    void prepare(CURL* easy) const;
    // One request of a load's chain: its address, its route, the time it may
    // take (at least 1 ms: curl reads 0 as none). Returns the route taken.
    const ProxyRoute& aim(CURL* easy, const std::string& url, Ms leftMs) const;
    // Empties the handle's jar and puts --cookies and those of more (lines
    // of cookies.txt) in it: a load starts with what a page alone has.
    void seedCookies(CURL* easy, const std::vector<std::string>& more) const;

    const FetchSettings& settings() const { return settings_; }
    // Connections to one host at once; through a proxy, the proxy is it.
    int connectionsPerHost() const;

private:
    FetchSettings settings_;
    ProxyRoute http_;
    ProxyRoute https_;
    curl_slist* headers_ = nullptr;
    curl_slist* resolve_ = nullptr;
    std::vector<std::string> cookieLines_;
    CURLSH* share_ = nullptr;
    // curl knows its bundle of trusted certificates.
    bool bundleAlone_ = false;
};

} // namespace lt
