// Pages fetched from the test servers on 127.0.0.1 as the browser reading
// would ask for them, and the fetcher's thread ended with requests in flight.
#include "HttpTestServer.h"
#include "TlsTestServer.h"
#include "fetch/HttpFetcher.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <gmock/gmock.h>
#include <mutex>

using namespace lt;
using lt::test::HttpTestServer;
using testing::HasSubstr;
using Response = HttpTestServer::Response;

namespace {

// No name with a label over 63 bytes reaches a resolver: it fails here.
const std::string kUnknownHost = "http://" + std::string(64, 'n') + ".invalid/";

// Builds an answer whose Content-Type is always the fixed HTML type, so only status, headers and
// body vary; the echo check of contentType relies on that fixed value.
Response answer(int status, std::vector<std::pair<std::string, std::string>> headers, std::string body = "")
{
    return {status, "text/html; charset=utf-8", std::move(body), std::move(headers)};
}

// Polls up to 2000 times, 10 ms apart, for about 20 s. It then checks once more, so a condition
// that turns true during the last sleep still counts.
bool eventually(const std::function<bool()>& done)
{
    for (int i = 0; i < 2000 && !done(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return done();
}

// The fetcher reads settings only when start() constructs it, so a test that changes settings
// afterwards must call start() again. Responses reach the test as posted Tasks, so every fetch
// callback runs on the test's thread inside drainUntil.
struct Fetch : ::testing::Test {
    HttpTestServer server;
    FetchSettings settings;
    std::unique_ptr<HttpFetcher> fetcher;
    // The owner's thread: the test's, draining what the fetcher posts.
    std::mutex mutex;
    std::condition_variable posted;
    // Guarded by mutex. Filled by the fetcher's post callback and emptied by drainUntil, in order.
    std::deque<HttpFetcher::Task> tasks;

    // Fixed values that the echo test compares against. A header of the same name in
    // settings.headers can replace acceptLanguage.
    Fetch()
    {
        settings.userAgent = "TestAgent/1.0";
        settings.acceptLanguage = "en-US,en;q=0.9";
    }
    void start()
    {
        // The post callback only queues the task and wakes the waiter. Calling start() again
        // replaces the fetcher with one built from the current settings.
        fetcher = std::make_unique<HttpFetcher>(settings, [this](HttpFetcher::Task task) {
            std::lock_guard lock(mutex);
            tasks.push_back(std::move(task));
            posted.notify_all();
        });
    }
    // Runs what was posted until pred holds (a minute at most: a hang).
    void drainUntil(const std::function<bool()>& pred)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (!pred()) {
            std::unique_lock lock(mutex);
            // Returns false only at the deadline with the queue still empty. FAIL() then returns
            // from this function, so a hang becomes a failure instead of a blocked test.
            if (!posted.wait_until(lock, end, [this] { return !tasks.empty(); }))
                FAIL() << "nothing came";
            HttpFetcher::Task task = std::move(tasks.front());
            tasks.pop_front();
            // The task runs after the lock is released, so the fetcher's thread can keep posting
            // while a callback runs.
            lock.unlock();
            task();
        }
    }
    // Starts the fetcher on first use. Each callback writes its own slot i, so the results keep
    // the order of urls whatever order the answers come in. The by-reference captures rely on
    // drainUntil waiting until got reaches urls.size().
    std::vector<FetchResponse> get(const std::vector<std::string>& urls, Ms timeoutMs = 30000)
    {
        if (!fetcher)
            start();
        std::vector<FetchResponse> out(urls.size());
        std::size_t got = 0;
        for (std::size_t i = 0; i < urls.size(); ++i)
            fetcher->fetch({urls[i], timeoutMs}, [&out, &got, i](FetchResponse r) { out[i] = std::move(r), ++got; });
        drainUntil([&] { return got == urls.size(); });
        return out;
    }
    FetchResponse get(const std::string& url, Ms timeoutMs = 30000) { return get(std::vector{url}, timeoutMs)[0]; }
    // Gives a successful response a readable word, so a failed EXPECT_EQ prints "no failure"
    // rather than crashing on an empty optional.
    std::string words(const FetchResponse& r) { return r.failure ? r.failure->words : "no failure"; }
};

} // namespace

// Every request starts with --cookies alone: a cookie one page's answer
// sets reaches that page's later hops (given back to each hop by a caller
// that follows them itself), never another page.
TEST_F(Fetch, TheBrowsersHeadersAndTheRunsCookiesGoWithEveryRequestAndNothingElse)
{
    // The lower-case accept-language in settings.headers wins over acceptLanguage: the echo
    // expects "fr", not "en-US,en;q=0.9".
    settings.headers = {{"X-Trace", "abc"}, {"accept-language", "fr"}};
    settings.cookies = {Cookie{"127.0.0.1", false, "/", false, false, 0, "session", "s1", 1, ""}};
    server.serve("/login", answer(200, {{"Set-Cookie", "seen=yes; Path=/"}}));
    server.serve("/echo", [](const HttpTestServer::Request& q) {
        return answer(200, {}, q.header("User-Agent") + "|" + q.header("Accept") + "|" + q.header("Accept-Language")
                                   + "|" + q.header("X-Trace") + "|" + q.header("Cookie") + "|"
                                   + q.header("Accept-Encoding"));
    });
    // /login sets seen=yes. The later echo's Cookie field, checked between its pipes, must still
    // be session=s1 alone.
    const FetchResponse login = get(server.url("/login"));
    EXPECT_EQ(login.setCookies, std::vector<std::string>{"seen=yes; Path=/"});
    const FetchResponse echo = get(server.url("/echo"));
    EXPECT_EQ(echo.contentType, "text/html; charset=utf-8");
    // The echo body is UA|Accept|Accept-Language|X-Trace|Cookie|Accept-Encoding, so StartsWith
    // pins the first four fields in order.
    EXPECT_THAT(echo.body, testing::StartsWith("TestAgent/1.0|" + std::string(kDocumentAccept) + "|fr|abc|"));
    EXPECT_THAT(echo.body, HasSubstr("|session=s1|"));
    // Accept-Encoding, the last field, must name gzip and then br.
    EXPECT_THAT(echo.body, testing::MatchesRegex(".*\\|.*gzip.*br.*"));

    server.serve("/hop", answer(302, {{"Location", "/echo"}, {"Set-Cookie", "hop=1; Path=/"}}));
    FetchResponse r;
    // Each request carries the cookies that the previous response returned. The first one carries
    // the empty cookies of a default FetchResponse, and after /hop, r.cookies brings hop=1 to
    // /echo.
    for (FetchRequest q : {FetchRequest{server.url("/hop"), 30000, true}, FetchRequest{server.url("/echo"), 30000, true}}) {
        q.cookies = r.cookies;
        bool got = false;
        fetcher->fetch(q, [&](FetchResponse a) { r = std::move(a), got = true; });
        drainUntil([&] { return got; });
    }
    // Either order of the two cookies is accepted.
    EXPECT_THAT(r.body, testing::AnyOf(HasSubstr("|session=s1; hop=1|"), HasSubstr("|hop=1; session=s1|")));
    // A plain fetch gives no request cookies, so only --cookies' session=s1 appears and hop=1
    // stays with the hops it was given to.
    EXPECT_THAT(get(server.url("/echo")).body, HasSubstr("|session=s1|"));
}

TEST_F(Fetch, RedirectsEndAtTheFinalAddressAndItsRefreshIsReported)
{
    std::string cookieAtEnd;
    // /a sends a relative Location and /b an absolute one via 301. The final URL is /c after 2
    // redirects.
    server.serve("/a", answer(302, {{"Location", "/b"}, {"Set-Cookie", "hop=1"}}));
    server.serve("/b", answer(301, {{"Location", server.url("/c")}}));
    server.serve("/c", [&cookieAtEnd](const HttpTestServer::Request& q) {
        cookieAtEnd = q.header("Cookie");
        return answer(200, {{"Refresh", "0; url=/d"}}, "end");
    });
    // A self-redirect is followed until the limit, then fails with "too many redirects".
    server.serve("/loop", answer(302, {{"Location", "/loop"}}));
    server.serve("/ftp", answer(302, {{"Location", "ftp://127.0.0.1/"}}));
    // A 503 is a failure whose words carry the status text, yet Retry-After and the body are still
    // reported.
    server.serve("/busy", answer(503, {{"Retry-After", "120"}}, "later"));
    const auto r = get({server.url("/a"), server.url("/loop"), server.url("/ftp"), server.url("/busy")});
    EXPECT_EQ(r[0].finalUrl, server.url("/c"));
    EXPECT_EQ(r[0].status, 200);
    EXPECT_EQ(r[0].redirects, 2);
    EXPECT_EQ(r[0].refresh, "0; url=/d");
    EXPECT_EQ(r[0].body, "end");
    EXPECT_EQ(r[0].setCookies, std::vector<std::string>{"hop=1"});
    EXPECT_EQ(cookieAtEnd, "hop=1"); // set on the way, sent at the end
    EXPECT_EQ(words(r[1]), "too many redirects");
    EXPECT_EQ(server.requestCount("/loop"), 21); // the first and 20 redirects
    EXPECT_EQ(words(r[2]), "address of an unknown scheme");
    EXPECT_EQ(words(r[3]), "HTTP 503 Service Unavailable");
    EXPECT_EQ(r[3].retryAfter, "120");
    EXPECT_EQ(r[3].body, "later"); // the browser shows it too
}

TEST_F(Fetch, BodiesAreDecodedAndBounded)
{
    // The bound is 65536 bytes: /big and /endless (102400 bytes) pass it, while /fits (exactly
    // 65536) is kept, so reaching the bound is allowed.
    settings.maxBodyBytes = 64 * 1024;
    // The length 41 is given because the literal holds NUL bytes, which would otherwise end the
    // string at the first one.
    const std::string gzipped("\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\x03\xb3\x49\x54\xc8\x28\x4a\x4d\xb3\x55\xd2\xcf"
                              "\x4b\xad\x28\x51\xb2\x03\x91\x36\xfa\x89\x76\x00\xda\xb4\x97\x43\x18\x00\x00\x00",
                              41);
    server.serve("/gz", answer(200, {{"Content-Encoding", "gzip"}}, gzipped));
    // /big declares its length up front. /endless never does, so the fetcher must stop while
    // reading.
    server.serve("/big", answer(200, {}, std::string(100 * 1024, 'x')));
    Response endless = answer(200, {}, std::string(100 * 1024, 'x'));
    endless.neverEnds = true; // no length said: the bound is met while reading
    server.serve("/endless", endless);
    server.serveHtml("/fits", std::string(64 * 1024, 'x'));
    const auto r = get({server.url("/gz"), server.url("/big"), server.url("/endless"), server.url("/fits")});
    EXPECT_EQ(r[0].body, "<a href=\"/next\">next</a>");
    for (int i : {1, 2}) {
        EXPECT_TRUE(r[i].bodyTooLarge) << i;
        EXPECT_EQ(words(r[i]), "the page passes the size bound of 64 KiB");
        // A body over the bound is dropped entirely, not cut at 64 KiB.
        EXPECT_EQ(r[i].body, "");
    }
    EXPECT_EQ(r[3].body.size(), 64u * 1024);
}

TEST_F(Fetch, AnswersThatBreakHttpFailAsTheEngineFailsThem)
{
    Response chunks;
    // The second chunk-size line is not hex, so the chunked framing breaks after the first 4-byte
    // chunk.
    chunks.raw = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nTransfer-Encoding: chunked\r\n\r\n"
                 "4\r\n<a>x\r\nzz\r\nbroken\r\n0\r\n\r\n";
    server.serve("/chunks", chunks);
    Response flood;
    flood.raw = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n";
    // 300 headers of about 1 KB each make a head of roughly 300 KB before the 2-byte body.
    for (int i = 0; i < 300; ++i)
        flood.raw += "X-Flood: " + std::string(1000, 'f') + "\r\n";
    flood.raw += "\r\nok";
    server.serve("/flood", flood);
    Response dripping = answer(200, {}, "<a href=/x>x</a>");
    dripping.neverEnds = true;
    server.serve("/never-ends", dripping);
    // All three share a 500 ms timeout, which is the only thing that ends /never-ends.
    const auto r = get({server.url("/chunks"), server.url("/flood"), server.url("/never-ends")}, 500);
    EXPECT_EQ(words(r[0]), "network error -321 (net::ERR_INVALID_CHUNKED_ENCODING)");
    EXPECT_EQ(words(r[1]), "network error -325 (net::ERR_RESPONSE_HEADERS_TOO_BIG)");
    // Its head came: it is no page all the same.
    EXPECT_EQ(r[2].status, 200);
    EXPECT_EQ(words(r[2]), "timed out");
}

TEST_F(Fetch, FailuresAreNamedAsTheBrowserReadingNamesThem)
{
    // gone's port is no longer listening, so connecting to it is refused.
    HttpTestServer gone;
    gone.stopListening();
    Response silent;
    silent.neverAnswers = true;
    server.serve("/silent", silent);
    // Built on server's port: its /secure answers with server's "secure" page once trust checks
    // are off.
    test::TlsTestServer tls(server.port());
    server.serveHtml("/secure", "secure");
    // A 400 ms timeout for all four. Only /silent depends on it, since it accepts the request and
    // never answers.
    const auto r = get({gone.url("/"), kUnknownHost, server.url("/silent"), tls.url("/secure")}, 400);
    EXPECT_EQ(words(r[0]), "connection refused");
    // A refused connection is marked transient.
    EXPECT_TRUE(r[0].failure->transient);
    EXPECT_EQ(words(r[1]), "host not found");
    EXPECT_EQ(words(r[2]), "timed out");
    EXPECT_GE(r[2].tookMs, 300); // curl's clock and this one's differ by a little
    EXPECT_EQ(r[3].failure->kind, LoadFailure::Kind::Certificate);
    EXPECT_EQ(words(r[3]), "certificate not trusted");

    // settings are read at construction, so start() must rebuild the fetcher for insecure to
    // apply.
    settings.insecure = true;
    start();
    EXPECT_EQ(get(tls.url("/secure")).body, "secure");
}

TEST_F(Fetch, AProxyCarriesWhatIsNotThisMachinesNorBypassed)
{
    HttpTestServer proxy;
    proxy.serveHtml("http://forum.example/board", "through the proxy");
    server.serveHtml("/board", "direct");
    const std::string http = proxy.url("");
    // The lookup supplies http_proxy as the test proxy and no_proxy as direct.example; every other
    // variable is unset.
    settings.proxy = proxyFromEnvironment([&http](const char* name) -> std::optional<std::string> {
        return std::string(name) == "http_proxy" ? std::optional(http)
            : std::string(name) == "no_proxy"    ? std::optional<std::string>("direct.example")
                                                 : std::nullopt;
    });
    // The bypassed name is for the direct server alone.
    settings.resolve = {"www.direct.example:" + std::to_string(server.port()) + ":127.0.0.1"};
    const auto r = get({"http://forum.example/board", server.url("/board"),
                        "http://www.direct.example:" + std::to_string(server.port()) + "/board"});
    EXPECT_EQ(r[0].body, "through the proxy");
    EXPECT_EQ(r[0].proxyHost, "127.0.0.1");
    EXPECT_EQ(r[1].body, "direct");
    EXPECT_EQ(r[2].body, "direct");
    // The proxy never saw server's /board, and server answered both direct requests.
    EXPECT_EQ(proxy.requestCount(server.url("/board")), 0);
    EXPECT_EQ(server.requestCount("/board"), 2);

    // A proxy that asks for a login.
    proxy.requireProxyAuthorization("Basic cmVhZGVyOnBAc3M="); // reader:p@ss
    const std::string at = "127.0.0.1:" + std::to_string(proxy.port());
    // Rebuilds the fetcher for each proxy URL, because the proxy is read from settings only at
    // start().
    const auto through = [&](const std::string& proxyUrl, const std::string& url = "http://forum.example/board") {
        settings.proxy = proxyFromUrl(proxyUrl);
        start();
        return get(url);
    };
    // %40 in the URL's password is percent-encoding for @.
    EXPECT_EQ(through("http://reader:p%40ss@" + at).body, "through the proxy");
    // A wrong login and no login are reported as different refusals.
    EXPECT_EQ(through("http://reader:wrong@" + at).proxyRefusal, FetchResponse::ProxyRefusal::WrongLogin);
    const FetchResponse none = through("http://" + at);
    EXPECT_EQ(none.proxyRefusal, FetchResponse::ProxyRefusal::NoLogin);
    EXPECT_EQ(words(none), "HTTP 407");
    // A tunnel for https: asked for with the login, refused by this proxy.
    EXPECT_EQ(through("http://" + at, "https://secure.example/").proxyRefusal, FetchResponse::ProxyRefusal::NoLogin);
    EXPECT_EQ(words(through("http://reader:p%40ss@" + at, "https://secure.example/")), "proxy tunnel refused");
    // At least one CONNECT for secure.example:443 reached the proxy for each of the two https
    // attempts.
    EXPECT_GE(proxy.requestCount("secure.example:443"), 2);

    HttpTestServer socks;
    socks.acceptSocks5();
    socks.serveHtml("/board", "through socks");
    EXPECT_EQ(through("socks5://127.0.0.1:" + std::to_string(socks.port())).body, "through socks");
    EXPECT_EQ(socks.requestCount("forum.example:80"), 1); // the proxy was given the name
}

TEST_F(Fetch, ConnectionsToOneHostAreBounded)
{
    Response slow = answer(200, {}, "slow");
    slow.delayMs = 100;
    server.serve("/slow", slow);
    // Twelve requests to one host. With kConnectionsPerHost connections, the request at that index
    // is the first that has to wait.
    const auto r = get(std::vector<std::string>(12, server.url("/slow")));
    for (const FetchResponse& one : r)
        EXPECT_EQ(one.body, "slow");
    // The seventh waits for a connection that one of the first six frees
    // once its answer, held 100 ms, is in.
    const auto times = server.requestTimes("/slow");
    // The waiting request cannot start before a held answer frees a connection. With six
    // connections, times[6] - times[0] is at least 100 ms.
    EXPECT_GE(times[FetchSettings::kConnectionsPerHost] - times[0], std::chrono::milliseconds(100));
}

TEST_F(Fetch, ACancelledOrShutDownRequestIsNeverAnswered)
{
    server.serveHtml("/quick", "quick");
    Response silent;
    silent.neverAnswers = true;
    server.serve("/silent", silent);
    start();
    int answered = 0;
    // Its response already posted, not yet run.
    const std::uint64_t id = fetcher->fetch({server.url("/quick"), 30000}, [&answered](FetchResponse) { ++answered; });
    {
        std::unique_lock lock(mutex);
        // Waits until the /quick answer is queued but does not run it, so the cancel arrives after
        // the answer was posted.
        ASSERT_TRUE(posted.wait_for(lock, std::chrono::minutes(1), [this] { return !tasks.empty(); }));
    }
    fetcher->cancel(id);
    for (int i = 0; i < 3; ++i)
        fetcher->fetch({server.url("/silent"), 60000}, [&answered](FetchResponse) { ++answered; });
    // All three silent requests are in flight before shutdown, each with a 60 s timeout.
    ASSERT_TRUE(eventually([this] { return server.requestCount("/silent") == 3; }));

    const auto before = std::chrono::steady_clock::now();
    fetcher->shutdown();
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(5)); // not the requests' minute
    // A fetch after shutdown is not answered either.
    fetcher->fetch({server.url("/quick"), 30000}, [&answered](FetchResponse) { ++answered; });
    // Runs everything that was posted, the cancelled /quick answer included; none of them may
    // reach a callback.
    for (HttpFetcher::Task& task : tasks)
        task();
    EXPECT_EQ(answered, 0);
}
