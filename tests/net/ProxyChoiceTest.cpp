#include "net/ProxyChoice.h"
#include "support/ErrorOf.h"

#include <gtest/gtest.h>
#include <map>

using namespace lt;
using lt::test::errorOf;

namespace {

EnvironmentReader environment(std::map<std::string, std::string> vars)
{
    return [vars = std::move(vars)](const char* name) -> std::optional<std::string> {
        auto it = vars.find(name);
        if (it == vars.end())
            return std::nullopt;
        return it->second;
    };
}

} // namespace

TEST(ProxyChoice, TakesAProxyAsCurlDoes)
{
    EXPECT_EQ(proxyFromUrl("http://proxy.corp:3128").rules, "http://proxy.corp:3128");
    EXPECT_EQ(proxyFromUrl("HTTP://Proxy.Corp:3128/").rules, "http://proxy.corp:3128");
    // No scheme is http; no port is curl's 1080, or 443 for a proxy spoken to over TLS.
    EXPECT_EQ(proxyFromUrl("proxy.corp").rules, "http://proxy.corp:1080");
    EXPECT_EQ(proxyFromUrl("https://proxy.corp").rules, "https://proxy.corp:443");
    EXPECT_EQ(proxyFromUrl("socks5h://127.0.0.1:9050").rules, "socks5://127.0.0.1:9050");
    EXPECT_EQ(proxyFromUrl("socks4a://gate:1081").rules, "socks4://gate:1081");
    EXPECT_EQ(proxyFromUrl("http://[::1]:8080").rules, "http://[::1]:8080");
    EXPECT_EQ(proxySwitches(proxyFromUrl("socks5://gate:1080")),
              std::vector<std::string>{"--proxy-server=socks5://gate:1080"});
}

TEST(ProxyChoice, KeepsTheLoginForTheProxyThatAsks)
{
    const ProxyChoice choice = proxyFromUrl("http://reader:p%40ss%3Aword@Proxy.Corp:3128");
    // The engine is never given the password: it asks when the proxy does.
    EXPECT_EQ(choice.rules, "http://proxy.corp:3128");
    ASSERT_NE(proxyLoginFor(choice.logins, "proxy.corp"), nullptr);
    EXPECT_EQ(proxyLoginFor(choice.logins, "PROXY.corp")->user, "reader");
    EXPECT_EQ(proxyLoginFor(choice.logins, "proxy.corp")->password, "p@ss:word");
    EXPECT_EQ(proxyLoginFor(choice.logins, "other.corp"), nullptr);
    EXPECT_EQ(proxyLoginFor(proxyFromUrl("http://u:p@[::1]:8080").logins, "[::1]")->user, "u");
    EXPECT_EQ(proxyLoginFor(proxyFromUrl("http://reader@proxy:1").logins, "proxy")->password, "");
}

TEST(ProxyChoice, RefusesWhatIsNoProxy)
{
    for (const char* bad : {"", "ftp://proxy:21", "http://", "http://proxy:0", "http://proxy:65536", "http://proxy:80x",
                            "http://proxy:3128/path", "http://proxy?x", "http://a b:1", "http://[::1:80",
                            "http://:3128", "http://%zz@proxy:1", "http://:secret@proxy:1", "http://.proxy:1"})
        EXPECT_NE(errorOf([&] { proxyFromUrl(bad); }).rfind("--proxy", 0), std::string::npos) << bad;
    EXPECT_NE(errorOf([] { proxyFromUrl("ftp://proxy:21"); }).find("not 'ftp'"), std::string::npos);
    EXPECT_NE(errorOf([] { proxyFromUrl("http://proxy:99999"); }).find("1 to 65535"), std::string::npos);
    // The engine's SOCKS has no login: the user would be sent without it.
    EXPECT_NE(errorOf([] { proxyFromUrl("socks5://u:p@gate:1080"); }).find("cannot log in to a SOCKS proxy"),
              std::string::npos);
}

TEST(ProxyChoice, ReadsTheVariablesCurlReads)
{
    EXPECT_EQ(proxyFromEnvironment(environment({})).kind, ProxyChoice::Kind::System);
    // HTTP_PROXY is not read, and an empty variable is unset.
    EXPECT_EQ(proxyFromEnvironment(environment({{"HTTP_PROXY", "http://evil:1"}, {"http_proxy", ""}})).kind,
              ProxyChoice::Kind::System);

    ProxyChoice c = proxyFromEnvironment(environment({{"http_proxy", "http://web:3128"}}));
    EXPECT_EQ(c.kind, ProxyChoice::Kind::Servers);
    EXPECT_EQ(c.rules, "http=http://web:3128"); // https goes direct, as with curl
    EXPECT_EQ(proxySwitches(c), std::vector<std::string>{"--proxy-server=http=http://web:3128"});

    // The lower case one first; all_proxy for the scheme without its own.
    c = proxyFromEnvironment(environment({{"https_proxy", "tls:1"}, {"HTTPS_PROXY", "other:2"},
                                          {"ALL_PROXY", "socks5://gate:1080"}}));
    EXPECT_EQ(c.rules, "http=socks5://gate:1080;https=http://tls:1");
    c = proxyFromEnvironment(environment({{"all_proxy", "http://one:1"}, {"ALL_PROXY", "http://two:2"}}));
    EXPECT_EQ(c.rules, "http://one:1");
    c = proxyFromEnvironment(environment({{"http_proxy", "http://one:1"}, {"HTTPS_PROXY", "http://one:1"}}));
    EXPECT_EQ(c.rules, "http://one:1");

    c = proxyFromEnvironment(
        environment({{"http_proxy", "http://u:pw@web:3128"}, {"https_proxy", "http://v:pv@tls:1"}}));
    ASSERT_EQ(c.logins.size(), 2u);
    EXPECT_EQ(proxyLoginFor(c.logins, "tls")->password, "pv");
}

TEST(ProxyChoice, NoProxyNamesHostsAndTheirSubdomains)
{
    ProxyChoice c = proxyFromEnvironment(environment(
        {{"http_proxy", "web:1"}, {"no_proxy", " .Intra.corp, wiki.corp. ,10.0.0.0/8 ::1,[fe80::1],fd00::/8"},
         {"NO_PROXY", "ignored.corp"}}));
    EXPECT_EQ(c.bypass, "intra.corp,*.intra.corp,wiki.corp,*.wiki.corp,10.0.0.0/8,[::1],[fe80::1],fd00::/8");
    EXPECT_EQ(proxySwitches(c).at(1), "--proxy-bypass-list=" + c.bypass);
    EXPECT_EQ(proxyFromEnvironment(environment({{"http_proxy", "web:1"}, {"NO_PROXY", "a.corp"}})).bypass,
              "a.corp,*.a.corp");

    // "*": no proxy for any host, and a broken proxy variable goes unread.
    c = proxyFromEnvironment(environment({{"http_proxy", "ftp://web:1"}, {"no_proxy", "*"}}));
    EXPECT_EQ(c.kind, ProxyChoice::Kind::Direct);
    EXPECT_EQ(proxySwitches(c), std::vector<std::string>{"--no-proxy-server"});
    // Nothing to go around without a proxy.
    EXPECT_EQ(proxyFromEnvironment(environment({{"no_proxy", "a.corp"}})).kind, ProxyChoice::Kind::System);
}

TEST(ProxyChoice, ABrokenVariableIsNamed)
{
    EXPECT_NE(errorOf([] { proxyFromEnvironment(environment({{"HTTPS_PROXY", "http://proxy:port"}})); })
                  .rfind("HTTPS_PROXY: ", 0),
              std::string::npos);
    EXPECT_NE(errorOf([] { proxyFromEnvironment(environment({{"all_proxy", "gopher://x:1"}})); }).rfind("all_proxy", 0),
              std::string::npos);
}
