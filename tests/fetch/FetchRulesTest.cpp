// The fetcher's rules that need no server: redirects and the load's time,
// the proxy choice and --resolve as curl takes them, curl's errors in the
// browser reading's words, the lines of a request and of a response.
#include "fetch/CurlFailure.h"
#include "fetch/CurlLines.h"
#include "fetch/FetchSettings.h"
#include "fetch/ProxyRoute.h"
#include "fetch/RedirectChain.h"
#include "fetch/ResolveEntry.h"
#include "fetch/ResponseHeaders.h"
#include "support/ErrorOf.h"

#include <cerrno>
#include <curl/curl.h>
#include <gmock/gmock.h>
#include <map>

using namespace lt;
using testing::HasSubstr;
using Step = RedirectChain::Step;

TEST(FetchRules, RedirectsAreFollowedAsChromiumFollowsThemWithinTheLoadsTime)
{
    for (int status : {301, 302, 303, 307, 308})
        EXPECT_TRUE(RedirectChain::redirects(status)) << status;
    for (int status : {200, 300, 304, 404})
        EXPECT_FALSE(RedirectChain::redirects(status)) << status;
    RedirectChain chain(1000, 5000, 2);
    EXPECT_EQ(chain.follow("ftp://forum.example/"), Step::UnsafeScheme);
    EXPECT_EQ(chain.follow("javascript:alert(1)"), Step::UnsafeScheme);
    EXPECT_EQ(chain.follow("HTTPS://forum.example/"), Step::Follow);
    EXPECT_EQ(chain.follow("http://forum.example/b"), Step::Follow);
    EXPECT_EQ(chain.follow("http://forum.example/c"), Step::TooMany);
    EXPECT_EQ(chain.count(), 2);
    EXPECT_EQ(chain.leftMs(1000), 5000);
    EXPECT_EQ(chain.leftMs(5999), 1);
    EXPECT_EQ(chain.leftMs(6000), 0);
    EXPECT_EQ(chain.leftMs(90000), 0);
}

TEST(FetchRules, TheProxyChoiceIsCurlsPerSchemeAndThisMachineGoesDirect)
{
    const std::map<std::string, std::string> env = {{"http_proxy", "http://reader:p%40ss@proxy.example:3128"},
                                                     {"https_proxy", "socks5://127.0.0.1:1080"},
                                                     {"no_proxy", ".Direct.example, 10.0.0.0/8, [::2]"}};
    const ProxyChoice choice = proxyFromEnvironment([&env](const char* name) -> std::optional<std::string> {
        const auto it = env.find(name);
        return it == env.end() ? std::nullopt : std::optional(it->second);
    });
    const ProxyRoute http = proxyRoute(choice, "http");
    EXPECT_EQ(http.proxy, "http://proxy.example:3128");
    ASSERT_NE(http.login, nullptr);
    EXPECT_EQ(http.login->password, "p@ss");
    EXPECT_EQ(http.noProxy, "direct.example,10.0.0.0/8,::2,localhost,127.0.0.0/8,::1,169.254.0.0/16,fe80::/10");
    const ProxyRoute https = proxyRoute(choice, "https");
    EXPECT_EQ(https.proxy, "socks5h://127.0.0.1:1080"); // the proxy looks the name up, as the engine's
    EXPECT_EQ(https.host, "127.0.0.1");
    EXPECT_EQ(https.login, nullptr);
    EXPECT_EQ(proxyRoute(proxyFromUrl("https://[::1]:8443"), "http").host, "::1");
    for (auto kind : {ProxyChoice::Kind::System, ProxyChoice::Kind::Direct})
        EXPECT_EQ(proxyRoute(ProxyChoice{kind, "http://proxy.example:3128", "", {}}, "http").proxy, "");
}

TEST(FetchRules, ResolveEntriesAreCurlsAndRefusedWithTheReason)
{
    EXPECT_EQ(resolveEntry("forum.example:443:127.0.0.1"), "forum.example:443:127.0.0.1");
    EXPECT_EQ(resolveEntry("+forum.example:80:[::1],10.0.0.1"), "+forum.example:80:[::1],10.0.0.1");
    EXPECT_THAT(test::errorOf([] { resolveEntry("forum.example:80"); }), HasSubstr("HOST:PORT:ADDRESS"));
    EXPECT_THAT(test::errorOf([] { resolveEntry(":80:127.0.0.1"); }), HasSubstr("HOST:PORT:ADDRESS"));
    EXPECT_THAT(test::errorOf([] { resolveEntry("a.example:0:127.0.0.1"); }), HasSubstr("not '0'"));
    EXPECT_THAT(test::errorOf([] { resolveEntry("a.example:80:localhost"); }), HasSubstr("'localhost' is no"));
    EXPECT_THAT(test::errorOf([] { resolveEntry("a.example:80:::1"); }), HasSubstr("'::1' is no"));
    EXPECT_THAT(test::errorOf([] { resolveEntry("a.example:80:10.0.0.1,"); }), HasSubstr("'' is no"));
}

TEST(FetchRules, CurlErrorsAreTheBrowserReadingsFailures)
{
    const auto failure = [](int code, int osErrno = 0, bool connected = false, bool proxied = false, int tunnel = 0) {
        return curlFailure(CurlResult{code, osErrno, connected, proxied, tunnel, "curl's words"});
    };
    EXPECT_EQ(failure(CURLE_COULDNT_CONNECT, ECONNREFUSED).words, "connection refused");
    EXPECT_TRUE(failure(CURLE_COULDNT_CONNECT, ECONNREFUSED).transient);
    EXPECT_EQ(failure(CURLE_COULDNT_CONNECT, ECONNREFUSED, false, true).words, "proxy connection failed");
    EXPECT_EQ(failure(CURLE_COULDNT_RESOLVE_HOST).words, "host not found");
    EXPECT_EQ(failure(CURLE_OPERATION_TIMEDOUT, 0, true).words, "timed out");
    EXPECT_EQ(failure(CURLE_OPERATION_TIMEDOUT, 0, false).words, "connection timed out");
    EXPECT_EQ(failure(CURLE_RECV_ERROR, ECONNRESET, true).words, "connection reset");
    EXPECT_EQ(failure(CURLE_RECV_ERROR, 0, true, true, 403).words, "proxy tunnel refused");
    EXPECT_EQ(failure(CURLE_TOO_MANY_REDIRECTS).words, "too many redirects");
    EXPECT_EQ(failure(CURLE_FILESIZE_EXCEEDED).words, "the page passes the size bound");
    EXPECT_EQ(failure(CURLE_PEER_FAILED_VERIFICATION).kind, LoadFailure::Kind::Certificate);
    EXPECT_EQ(failure(CURLE_PEER_FAILED_VERIFICATION).words, "certificate not trusted");
    EXPECT_EQ(failure(CURLE_LOGIN_DENIED).words, "network failure (curl's words)");
    // Every row either has words of its own or names an error the engine's
    // table knows.
    for (int code = 1; code < CURL_LAST; ++code)
        for (int osErrno : {0, ECONNREFUSED, ENETUNREACH, ETIMEDOUT, ECONNRESET})
            for (int flags = 0; flags < 8; ++flags)
                EXPECT_THAT(failure(code, osErrno, flags & 1, flags & 2, flags & 4 ? 403 : 0).words,
                            testing::Not(testing::StartsWith("network error")))
                    << code;
}

TEST(FetchRules, RequestAndResponseLines)
{
    EXPECT_EQ(requestHeaderLines("fr-FR", {{"accept", "text/html"}, {"X-Trace", "1"}}),
              (std::vector<std::string>{"Accept-Language: fr-FR", "accept: text/html", "X-Trace: 1"}));
    EXPECT_EQ(requestHeaderLines("", {}), std::vector<std::string>{std::string("Accept: ") + kDocumentAccept});
    EXPECT_EQ(cookieLine(Cookie{"forum.example", true, "/", true, true, 0, "sid", "x y", 3, ""}),
              "#HttpOnly_.forum.example\tTRUE\t/\tTRUE\t0\tsid\tx y");

    ResponseHeaders h;
    for (const char* line : {"HTTP/1.1 302 Found\r\n", "Set-Cookie: a=1\r\n", "Refresh: 5\r\n", "Retry-After: 9\r\n",
                             "HTTP/1.1 200 OK\r\n", "content-type:  text/html \r\n", "set-cookie: b=2\r\n",
                             "Content-Disposition: Attachment; filename=a.zip\r\n", "\r\n"})
        h.line(line);
    EXPECT_EQ(h.contentType(), "text/html");
    EXPECT_TRUE(h.attachment());
    EXPECT_EQ(h.refresh(), ""); // the redirect's, forgotten
    EXPECT_EQ(h.retryAfter(), "");
    EXPECT_EQ(h.setCookies(), (std::vector<std::string>{"a=1", "b=2"}));
}
