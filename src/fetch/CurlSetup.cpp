#include "fetch/CurlSetup.h"

#include "base/Error.h"
#include "fetch/CurlLines.h"
#include "fetch/Transfer.h"

#include <algorithm>
#include <strings.h>

namespace lt {

namespace {

curl_slist* listOf(const std::vector<std::string>& lines)
{
    curl_slist* list = nullptr;
    for (const std::string& line : lines) {
        curl_slist* longer = curl_slist_append(list, line.c_str());
        if (!longer) {
            curl_slist_free_all(list);
            throw Error("out of memory for curl's lists");
        }
        list = longer;
    }
    return list;
}

} // namespace

CurlSetup::CurlSetup(FetchSettings settings)
    : settings_(std::move(settings)), http_(proxyRoute(settings_.proxy, "http")),
      https_(proxyRoute(settings_.proxy, "https"))
{
    headers_ = listOf(requestHeaderLines(settings_.acceptLanguage, settings_.headers));
    resolve_ = listOf(settings_.resolve);
    share_ = curl_share_init();
    if (!share_) {
        curl_slist_free_all(headers_);
        curl_slist_free_all(resolve_);
        throw Error("curl cannot share connections' data between requests");
    }
    // Cookies are not shared: each load has a jar of its own.
    for (curl_lock_data data : {CURL_LOCK_DATA_DNS, CURL_LOCK_DATA_SSL_SESSION, CURL_LOCK_DATA_PSL})
        curl_share_setopt(share_, CURLSHOPT_SHARE, data);
    for (const Cookie& cookie : settings_.cookies)
        cookieLines_.push_back(cookieLine(cookie));
    CURL* loader = curl_easy_init();
    char* bundle = nullptr;
    curl_easy_getinfo(loader, CURLINFO_CAINFO, &bundle);
    bundleAlone_ = bundle && *bundle;
    curl_easy_cleanup(loader);
}

CurlSetup::~CurlSetup()
{
    curl_share_cleanup(share_);
    curl_slist_free_all(headers_);
    curl_slist_free_all(resolve_);
}

int CurlSetup::connectionsPerHost() const
{
    // Through a proxy every request goes to the proxy.
    return http_.proxy.empty() && https_.proxy.empty()
        ? settings_.connectionsPerHost
        : std::max(settings_.connectionsPerHost, FetchSettings::kConnectionsPerProxy);
}

void CurlSetup::prepare(CURL* easy) const
{
    curl_easy_setopt(easy, CURLOPT_SHARE, share_);
    curl_easy_setopt(easy, CURLOPT_COOKIEFILE, ""); // the cookie engine on, no file
    curl_easy_setopt(easy, CURLOPT_USERAGENT, settings_.userAgent.c_str());
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers_);
    curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, ""); // all curl decodes
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_RESOLVE, resolve_);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Transfer::onBody);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Transfer::onHeader);
    // A name still being looked up is left to its thread on shutdown.
    curl_easy_setopt(easy, CURLOPT_QUICK_EXIT, 1L);
    curl_easy_setopt(easy, CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_ANY));
    curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    // With a folder of certificates besides the bundle, curl reads the
    // whole bundle again for every connection (some 20 ms of CPU); the
    // bundle alone it reads once and keeps (CURLOPT_CA_CACHE_TIMEOUT).
    if (bundleAlone_)
        curl_easy_setopt(easy, CURLOPT_CAPATH, nullptr);
    if (settings_.insecure) {
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 0L);
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 0L);
        curl_easy_setopt(easy, CURLOPT_PROXY_SSL_VERIFYPEER, 0L);
        curl_easy_setopt(easy, CURLOPT_PROXY_SSL_VERIFYHOST, 0L);
    }
}

void CurlSetup::seedCookies(CURL* easy, const std::vector<std::string>& more) const
{
    curl_easy_setopt(easy, CURLOPT_COOKIELIST, "ALL");
    for (const auto* lines : {&cookieLines_, &more})
        for (const std::string& line : *lines)
            curl_easy_setopt(easy, CURLOPT_COOKIELIST, line.c_str());
}

const ProxyRoute& CurlSetup::aim(CURL* easy, const std::string& url, Ms leftMs) const
{
    const bool https = ::strncasecmp(url.c_str(), "https:", 6) == 0;
    const ProxyRoute& route = https ? https_ : http_;
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    // A request to an https site waits for a stream on a connection being
    // made there, which may be HTTP/2, rather than opening one more. Plain
    // http is HTTP/1.1 (as in the browser): waiting would hold every request
    // to the host behind the one before.
    curl_easy_setopt(easy, CURLOPT_PIPEWAIT, https ? 1L : 0L);
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(std::max<Ms>(leftMs, 1)));
    curl_easy_setopt(easy, CURLOPT_PROXY, route.proxy.c_str());
    curl_easy_setopt(easy, CURLOPT_NOPROXY, route.proxy.empty() ? nullptr : route.noProxy.c_str());
    curl_easy_setopt(easy, CURLOPT_PROXYUSERNAME, route.login ? route.login->user.c_str() : nullptr);
    curl_easy_setopt(easy, CURLOPT_PROXYPASSWORD, route.login ? route.login->password.c_str() : nullptr);
    return route;
}

} // namespace lt
