// Normalized addresses, and which links a crawl follows from its seed.
#include "crawl/CrawlScope.h"
#include "support/ErrorOf.h"

#include <gtest/gtest.h>

#include <set>

using namespace lt;
using lt::test::errorOf;

namespace {

// The normalized key of an address. crawlAddress throws on an address it cannot read, and this
// helper lets that error through rather than returning a value.
std::string key(const std::string& a)
{
    return crawlAddress(a).key;
}

// Builds a scope with the given include and exclude patterns, then asks whether a link found on
// the seed page is followed. Both addresses are normalized first, so an unreadable seed or link
// throws here instead of answering false.
bool follows(Scope scope, const std::string& seed, const std::string& link, std::vector<std::string> include = {},
             std::vector<std::string> exclude = {})
{
    const LinkScope s(scope, AddressFilter(include, exclude));
    return s.follows(crawlAddress(seed), crawlAddress(link));
}

} // namespace

TEST(CrawlAddress, SpellingsOfOnePageGiveOneKey)
{
    // Each key is listed with other spellings of the same page. The spellings differ in scheme and
    // host case, a default or empty port, a fragment, surrounding whitespace, backslashes, dot
    // segments, escaped unreserved characters (even an escaped dot still counts as a dot segment),
    // lowercase hex, raw non-ASCII or spaces, Unicode hosts, long IPv6 forms and missing slashes.
    // A raw byte is escaped, and a stray percent sign becomes %25.
    const std::vector<std::pair<std::string, std::vector<std::string>>> same = {
        {"http://example.com/", {"HTTP://EXAMPLE.COM", "http://example.com:80/", "http://example.com/#top",
                                 " http://example.com/\n", "http:\\\\example.com\\", "http://example.com:/"}},
        {"https://example.com/a/b", {"https://example.com:443/a/./b", "https://example.com/a/c/../b",
                                     "https://example.com/%61/%2e/b", "https://example.com/a/b#x?y"}},
        {"http://example.com/~a-b_c.d", {"http://example.com/%7Ea%2Db%5Fc%2ed"}},
        {"http://example.com/%E4%B8%AD%E6%96%87?q=%E4%B8%AD", {"http://example.com/中文?q=中",
                                                            "http://example.com/%e4%b8%ad%e6%96%87?q=%e4%b8%ad"}},
        {"http://example.com/a%20b?c%20d", {"http://example.com/a b?c d", "http://example.com/a%20b?c%20d#e f"}},
        {"http://xn--bcher-kva.example/", {"http://Bücher.example/", "http://B%C3%BCcher.example/",
                                           "http://xn--bcher-kva.EXAMPLE"}},
        // UTS 46 non-transitional: ß stays itself, as browsers have it.
        {"http://xn--fa-hia.example/", {"http://faß.example/"}},
        {"http://[2001:db8::1]:8080/", {"http://[2001:0DB8:0:0::1]:8080"}},
        {"http://example.com/%FF%25x", {"http://example.com/\xff%x"}},
        {"http://a/", {"http:///a", "http:a"}}, // as browsers read them
    };
    for (const auto& [k, spellings] : same) {
        // A key must be a fixed point: normalizing it again gives it back unchanged.
        EXPECT_EQ(key(k), k);
        for (const std::string& s : spellings)
            EXPECT_EQ(key(s), k) << s;
    }
}

TEST(CrawlAddress, DifferentPagesNeverShareAKey)
{
    // Pairs that look alike but name different pages: an escaped slash against a real one, query
    // order, an escaped ampersand, an empty query against none, scheme, port, path case, plus
    // against %2B, a trailing slash, and user info.
    const std::vector<std::string> apart = {
        "http://example.com/a/b", "http://example.com/a%2Fb", "http://example.com/?a=1&b=2",
        "http://example.com/?b=2&a=1", "http://example.com/?a=1%262", "http://example.com/?",
        "http://example.com/", "https://example.com/", "http://example.com:8080/", "http://Example.com/A",
        "http://example.com/a+b", "http://example.com/a%2Bb", "http://example.com/a/", "http://u@example.com/"};
    std::set<std::string> keys;
    for (const std::string& a : apart)
        keys.insert(key(a));
    // The set can only be as large as the list if no two addresses collided on one key.
    EXPECT_EQ(keys.size(), apart.size());
}

TEST(CrawlAddress, TheLoadFormKeepsTheFragmentAndTheKeyIsValid)
{
    // The key drops the fragment and lowercases the host, but keeps the non-default port. It
    // percent-encodes the non-ASCII path byte and the angle brackets in the query.
    const CrawlAddress a = crawlAddress("https://Example.com:8443/p/中?x=<y>#/route 1");
    EXPECT_EQ(a.key, "https://example.com:8443/p/%E4%B8%AD?x=%3Cy%3E");
    // The load form is the key with the fragment put back, its space encoded as %20.
    EXPECT_EQ(a.load, a.key + "#/route%201");
    EXPECT_EQ(a.pathAndQuery(), "/p/%E4%B8%AD?x=%3Cy%3E");
    EXPECT_EQ(a.port, 8443);
    // With no port written, the port field takes the scheme's default.
    EXPECT_EQ(crawlAddress("http://a.example").port, 80);
    EXPECT_EQ(key(a.key), a.key);
    // Rejected inputs: an unsupported scheme, no scheme, a space in the host, a port above 65535,
    // a non-digit port, an unclosed IPv6 bracket, and mailto. errorOf returns the thrown message,
    // so a non-empty result means crawlAddress threw.
    for (const char* bad : {"ftp://example.com/", "example.com/a", "http://exa mple.com/",
                            "http://example.com:99999/", "http://example.com:8o/", "http://[::1/", "mailto:a@b.c"})
        EXPECT_FALSE(errorOf([&] { crawlAddress(bad); }).empty()) << bad;
}

TEST(LinkScope, HostSiteOriginAndAny)
{
    // The seed sits under a two-label public suffix, co.uk, so the registrable domain is
    // example.co.uk.
    const std::string seed = "http://www.example.co.uk/start";
    // host
    EXPECT_TRUE(follows(Scope::Host, seed, "https://WWW.example.co.uk:444/x"));
    EXPECT_FALSE(follows(Scope::Host, seed, "http://example.co.uk/"));
    // site: registrable domains, compared by whole labels
    EXPECT_TRUE(follows(Scope::Site, seed, "https://shop.example.co.uk/"));
    EXPECT_FALSE(follows(Scope::Site, seed, "http://other.co.uk/"));
    // evilexample.com ends with the characters of example.com, but not with its labels, so it is
    // another site.
    EXPECT_FALSE(follows(Scope::Site, "http://example.com/", "http://evilexample.com/"));
    EXPECT_FALSE(follows(Scope::Site, "http://wired.jp/", "http://wired.com/"));
    // The trailing dot on the host is ignored, and example.com is the registrable domain of
    // a.b.example.com.
    EXPECT_TRUE(follows(Scope::Site, "http://a.b.example.com/", "http://example.com./"));
    // github.io is treated like a public suffix here, so each name under it is its own site.
    EXPECT_FALSE(follows(Scope::Site, "http://alice.github.io/", "http://bob.github.io/"));
    // The Unicode and punycode forms of the suffix compare equal, and so do the two cases of label
    // b, giving b.公司.cn on both sides.
    EXPECT_TRUE(follows(Scope::Site, "http://a.b.公司.cn/", "http://c.B.xn--55qx5d.cn/"));
    EXPECT_FALSE(follows(Scope::Site, "http://a.公司.cn/", "http://b.公司.cn/")) << "公司.cn is a public suffix";
    // an IP address or a host of no registrable domain is its own site
    EXPECT_FALSE(follows(Scope::Site, "http://127.0.0.1/", "http://127.0.0.2/"));
    // A port does not change the site of an IP address, only a different address does.
    EXPECT_TRUE(follows(Scope::Site, "http://127.0.0.1/", "http://127.0.0.1:81/"));
    EXPECT_FALSE(follows(Scope::Site, "http://localhost/", "http://other.localhost/"));
    // origin
    EXPECT_TRUE(follows(Scope::Origin, seed, "http://www.example.co.uk:80/y"));
    EXPECT_FALSE(follows(Scope::Origin, seed, "https://www.example.co.uk/y"));
    EXPECT_TRUE(follows(Scope::Any, seed, "https://anything.example/"));
    // A seed is judged by where it was redirected too.
    const LinkScope host(Scope::Host, AddressFilter({}, {}));
    // With the seed redirected, links on either host are followed: the final host's /a and the
    // seed host's /b. o.example is dropped, which leaves 2.
    const auto seeds = seedAddresses("http://example.com", "https://www.example.com/");
    const std::vector<std::string> links = {"https://www.example.com/a", "http://example.com/b", "http://o.example/"};
    EXPECT_EQ(host.followed(seeds, links).size(), 2u);
    EXPECT_EQ(scopeNamed("site"), Scope::Site);
    // An unknown scope name gives nullopt rather than an error.
    EXPECT_EQ(scopeNamed("domain"), std::nullopt);
}

TEST(LinkScope, IncludeAndExcludeSearchTheWholeNormalizedAddress)
{
    const std::string seed = "http://example.com/";
    // Any one include that matches anywhere in the address lets the link in.
    EXPECT_TRUE(follows(Scope::Site, seed, "http://example.com/a/1", {"/a/", "/b/"}));
    EXPECT_FALSE(follows(Scope::Site, seed, "http://example.com/c/1", {"/a/", "/b/"}));
    // An exclude match drops the link even when an include also matches.
    EXPECT_FALSE(follows(Scope::Site, seed, "http://example.com/a/1?print", {"/a/"}, {"print"}));
    // Patterns see the normalized form, with the scheme and host lowercased and %7E decoded to ~,
    // so this anchored pattern matches.
    EXPECT_TRUE(follows(Scope::Site, seed, "HTTP://EXAMPLE.COM/%7Ex", {"^http://example\\.com/~x$"}));
    // Out of scope is not let in by an include.
    EXPECT_FALSE(follows(Scope::Site, seed, "http://other.com/a/", {"/a/"}));
    // A pattern that is not a valid regular expression fails at construction, and the message
    // names the option and the pattern.
    EXPECT_NE(errorOf([] { AddressFilter({"(a"}, {}); }).find("--include (a"), std::string::npos);
    // A 2 MiB address against a pattern that backtracks badly elsewhere.
    const std::string longPath = "http://example.com/" + std::string(2 << 20, 'a') + "!";
    EXPECT_FALSE(AddressFilter({"^http://example\\.com/(a*)*b$"}, {}).passes(longPath));
    const LinkScope s(Scope::Site, AddressFilter({}, {}));
    // followed drops the mailto and javascript links and the out-of-scope host without throwing,
    // and keeps the rest in their order.
    const auto kept = s.followed(seedAddresses(seed, ""), {"http://example.com/1", "mailto:x@y", "http://other.org/",
                                                     "javascript:void(0)", "http://EXAMPLE.com/2#f"});
    ASSERT_EQ(kept.size(), 2u);
    // The kept link's load form has its host lowercased and keeps its fragment.
    EXPECT_EQ(kept[1].load, "http://example.com/2#f");
}
