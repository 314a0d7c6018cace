// robots.txt by RFC 9309. Most cases are ported from Google's robots
// library tests (google/robotstxt, robots_test.cc); where that library
// differs from the RFC the RFC's answer is taken, and the case says so.
#include "crawl/CrawlAddress.h"
#include "crawl/RobotsCache.h"

#include <gtest/gtest.h>

using namespace lt;

namespace {

// Rules are checked against the normalized path and query, so they see the percent-encoded form
// crawlAddress produces.
bool allowed(const std::string& robots, const std::string& agent, const std::string& url)
{
    return RobotsRules::parse(robots, agent).allows(crawlAddress(url).pathAndQuery());
}

struct Case {
    const char* robots;
    const char* url; // on http://foo.bar
    bool allowed;
};

// The agent defaults to FooBot, and a failure prints the robots text and the path.
void check(const std::vector<Case>& cases, const std::string& agent = "FooBot")
{
    for (const Case& c : cases)
        EXPECT_EQ(allowed(c.robots, agent, std::string("http://foo.bar") + c.url), c.allowed) << c.robots << c.url;
}

const char* const kFooDisallowAll = "user-agent: FooBot\ndisallow: /\n";

} // namespace

TEST(RobotsRules, LinesGroupsAndCase) // ID_LineSyntax_Line, _Groups, _REPLineNamesCaseInsensitive
{
    // The leading allow belongs to no group. BarBot's group keeps /w/ across the blank lines.
    // BazBot and the second FooBot share one group, which merges with the first FooBot group into
    // allow /x/, allow /z/ and disallow /.
    const char* groups = "allow: /foo/bar/\n\nuser-agent: FooBot\ndisallow: /\nallow: /x/\nuser-agent: BarBot\n"
                         "disallow: /\nallow: /y/\n\n\nallow: /w/\nuser-agent: BazBot\n\nuser-agent: FooBot\n"
                         "allow: /z/\ndisallow: /\n";
    // Unknown keys are ignored, a missing colon is tolerated, and key names are matched
    // case-insensitively.
    check({{kFooDisallowAll, "/x/y", false}, {"foo: FooBot\nbar: /\n", "/x/y", true},
           {"user-agent FooBot\ndisallow /\n", "/x/y", false}, {groups, "/x/b", true}, {groups, "/z/d", true},
           {groups, "/y/c", false}, {groups, "/foo/bar/", false},
           {"uSeR-aGeNt: FooBot\nAlLoW: /x/\ndIsAlLoW: /\n", "/a/b", false}});
    check({{groups, "/y/c", true}, {groups, "/w/a", true}, {groups, "/z/d", false}}, "BarBot");
    check({{groups, "/z/d", true}, {groups, "/foo/bar/", false}}, "BazBot");
}

// ID_UserAgentValueCaseInsensitive, ID_GlobalGroups_Secondary, GoogleOnly_AcceptUserAgentUpToFirstSpace
TEST(RobotsRules, TheAgentsGroup)
{
    // The agent foo matches "FOO BAR" by its first word, ignoring case. In the last case that
    // specific group wins over the * group.
    check({{"User-Agent: FOO BAR\nAllow: /x/\nDisallow: /\n", "/x/y", true},
           {"User-Agent: foo bar\nAllow: /x/\nDisallow: /\n", "/a/b", false},
           {"User-Agent: *\nDisallow: /\nUser-Agent: Foo Bar\nAllow: /x/\nDisallow: /\n", "/x/y", true}}, "foo");
    const char* global = "user-agent: *\nallow: /\nuser-agent: FooBot\ndisallow: /\n";
    // An empty file allows everything, and FooBot follows its own group instead of the global
    // allow.
    check({{"", "/x/y", true}, {global, "/x/y", false}});
    // An agent with no group of its own falls to the * group, and with no * group everything is
    // allowed.
    check({{global, "/x/y", true}, {"user-agent: FooBot\nallow: /\nuser-agent: BarBot\ndisallow: /\n", "/x/y", true}},
          "QuxBot");
    // FooBot's group replaces the * group entirely, so /x/ is blocked only for other agents.
    check({{"User-agent: *\nDisallow: /x/\nUser-agent: FooBot\nDisallow: /y/\n", "/x/page", true},
           {"User-agent: *\nDisallow: /x/\nUser-agent: FooBot\nDisallow: /y/\n", "/y/page", false}});
    // Groups of one agent are merged (RFC 9309 2.2.1); a version after the name is no part of it.
    check({{"user-agent: foobot/2.1\ndisallow: /a\nuser-agent: other\ndisallow: /\nuser-agent: FOOBOT\ndisallow: /b\n",
            "/b", false},
           {"user-agent: foobot/2.1\ndisallow: /a\nuser-agent: other\ndisallow: /\nuser-agent: FOOBOT\ndisallow: /b\n",
            "/c", true}});
    // An empty agent matches no named group, and with no * group nothing is disallowed.
    EXPECT_FALSE(allowed(kFooDisallowAll, "FooBot", "http://foo.bar/"));
    EXPECT_TRUE(allowed(kFooDisallowAll, "", "http://foo.bar/"));
}

TEST(RobotsRules, LongestMatchAndAllowOnATie) // ID_AllowDisallow_Value_CaseSensitive, ID_LongestMatch
{
    check({{"user-agent: FooBot\ndisallow: /x/\n", "/x/y", false},
           {"user-agent: FooBot\ndisallow: /X/\n", "/x/y", true},
           {"user-agent: FooBot\ndisallow: /x/page.html\nallow: /x/\n", "/x/page.html", false},
           {"user-agent: FooBot\nallow: /x/page.html\ndisallow: /x/\n", "/x/page.html", true},
           {"user-agent: FooBot\ndisallow: \nallow: \n", "/x/page.html", true},
           {"user-agent: FooBot\ndisallow: /\nallow: /\n", "/x/page.html", true},
           {"user-agent: FooBot\ndisallow: /x\nallow: /x/\n", "/x", false},
           {"user-agent: FooBot\ndisallow: /x\nallow: /x/\n", "/x/", true},
           {"user-agent: FooBot\nallow: /page\ndisallow: /*.html\n", "/page.html", false},
           {"user-agent: FooBot\nallow: /page\ndisallow: /*.html\n", "/page", true},
           {"user-agent: FooBot\nallow: /x/page.\ndisallow: /*.html\n", "/x/page.html", true},
           {"user-agent: FooBot\nallow: /x/page.\ndisallow: /*.html\n", "/x/y.html", false}});
}

TEST(RobotsRules, PatternsAndPathsComparedPercentEncoded) // ID_Encoding, with the RFC's table
{
    // Raw non-ASCII in a pattern is encoded before comparing, hex case does not matter, and
    // escaped unreserved characters are decoded. %2F stays distinct from a slash but matches %2f.
    check({{"User-agent: FooBot\nDisallow: /\nAllow: /foo/bar?qux=taz&baz=http://foo.bar?tar&par\n",
            "/foo/bar?qux=taz&baz=http://foo.bar?tar&par", true},
           {"User-agent: FooBot\nDisallow: /\nAllow: /foo/bar/ツ\n", "/foo/bar/%E3%83%84", true},
           {"User-agent: FooBot\nDisallow: /\nAllow: /foo/bar/%E3%83%84\n", "/foo/bar/%E3%83%84", true},
           {"User-agent: FooBot\nDisallow: /\nAllow: /foo/bar/%e3%83%84\n", "/foo/bar/%E3%83%84", true},
           // Google's library leaves these to the caller; the RFC compares them encoded, so they match:
           {"User-agent: FooBot\nDisallow: /\nAllow: /foo/bar/ツ\n", "/foo/bar/ツ", true},
           {"User-agent: FooBot\nDisallow: /\nAllow: /foo/bar/%62%61%7A\n", "/foo/bar/baz", true},
           // A reserved character keeps its escape.
           {"User-agent: FooBot\nDisallow: /a%2Fb\n", "/a/b", true},
           {"User-agent: FooBot\nDisallow: /a%2fb\n", "/a%2Fb", false}});
}

TEST(RobotsRules, StarDollarAndComments) // ID_SpecialCharacters, GoogleOnly_DocumentationChecks
{
    // The last two cases show that # starts a comment mid-value as well as at the start of a line,
    // so the disallow becomes /foo/quz. The $ anchors the end of the path.
    check({{"User-agent: FooBot\nDisallow: /foo/bar/quz\nAllow: /foo/*/qux\n", "/foo/bar/quz", false},
           {"User-agent: FooBot\nDisallow: /foo/bar/quz\nAllow: /foo/*/qux\n", "/foo//quz", true},
           {"User-agent: FooBot\nDisallow: /foo/bar$\nAllow: /foo/bar/qux\n", "/foo/bar", false},
           {"User-agent: FooBot\nDisallow: /foo/bar$\nAllow: /foo/bar/qux\n", "/foo/bar/baz", true},
           {"User-agent: FooBot\n# Disallow: /\nDisallow: /foo/quz#qux\nAllow: /\n", "/foo/bar", true},
           {"User-agent: FooBot\n# Disallow: /\nDisallow: /foo/quz#qux\nAllow: /\n", "/foo/quz", false}});
    // Each pattern is written as an allow over disallow /, so true means the pattern matched the
    // path.
    const std::vector<std::pair<const char*, std::vector<std::pair<const char*, bool>>>> docs = {
        {"/fish", {{"/bar", false}, {"/fish.html?id=anything", true}, {"/Fish.asp", false}, {"/?id=fish", false}}},
        {"/fish*", {{"/fish/salmon.html", true}, {"/catfish", false}}},
        {"/fish/", {{"/fish/?salmon", true}, {"/fish", false}}},
        {"/*.php", {{"//folder/any.php.file.html", true}, {"/index?f=filename.php/", true}, {"/index?php", false}}},
        {"/*.php$", {{"/folder/filename.php", true}, {"/filename.php?parameters", false}, {"/filename.php5", false}}},
        {"/fish*.php", {{"/fish.php", true}, {"/fishheads/catfish.php?parameters", true}, {"/Fish.PHP", false}}},
    };
    for (const auto& [pattern, urls] : docs) {
        const std::string robots = std::string("user-agent: FooBot\ndisallow: /\nallow: ") + pattern + "\n";
        for (const auto& [url, expected] : urls)
            EXPECT_EQ(allowed(robots, "FooBot", std::string("http://foo.bar") + url), expected) << pattern << url;
    }
    // /$ matches only the root; every other path falls to disallow /.
    check({{"user-agent: FooBot\nallow: /$\ndisallow: /\n", "/", true},
           {"user-agent: FooBot\nallow: /$\ndisallow: /\n", "/page.html", false}});
}

// ID_LinesNumbersAreCountedCorrectly, ID_UTF8ByteOrderMarkIsSkipped, ID_NonStandardLineExample_Sitemap
TEST(RobotsRules, LineEndsByteOrderMarksAndSitemaps)
{
    // LF, CRLF, lone CR, mixed endings, a missing final newline, and a full or cut-short byte
    // order mark must all leave the disallow in force.
    for (const char* robots : {"User-Agent: foo\nAllow: /some/path\nUser-Agent: FooBot\n\n\nDisallow: /\n",
                               "User-Agent: foo\r\nAllow: /some/path\r\nUser-Agent: FooBot\r\n\r\n\r\nDisallow: /\r\n",
                               "User-Agent: foo\rAllow: /some/path\rUser-Agent: FooBot\r\r\rDisallow: /\r",
                               "User-Agent: foo\nAllow: /some/path\r\nUser-Agent: FooBot\n\r\n\nDisallow: /",
                               "\xEF\xBB\xBFUser-Agent: FooBot\nDisallow: /\n",
                               "\xEF\xBBUser-Agent: FooBot\nDisallow: /\n"})
        EXPECT_FALSE(allowed(robots, "FooBot", "http://foo.bar/x")) << robots;
    // With other bytes in front, the first line's key is no longer user-agent, so the disallow has
    // no group and the path is allowed.
    EXPECT_TRUE(allowed("\xEF\x11\xBFUser-Agent: FooBot\nDisallow: /\n", "FooBot", "http://foo.bar/x"));
    // Sitemap lines are collected in order whatever group they sit in, with the key's case ignored
    // and a trailing comment removed.
    const RobotsRules r = RobotsRules::parse("Sitemap: http://foo.bar/a.xml\nUser-Agent: foo\nAllow: /x\n"
                                             "sitemap:http://foo.bar/b.xml.gz # the rest\n", "foo");
    EXPECT_EQ(r.sitemaps(), (std::vector<std::string>{"http://foo.bar/a.xml", "http://foo.bar/b.xml.gz"}));
}

TEST(RobotsRules, AnswersWithoutAFileAndTheParsedSize)
{
    const char* all = "user-agent: *\ndisallow: /\n";
    // A 200 uses the file. The listed redirect and client-error statuses allow everything, while a
    // server error or no answer at all disallows everything.
    EXPECT_FALSE(RobotsRules::fromAnswer(200, all, "x").allows("/a"));
    for (int status : {301, 404, 410, 429})
        EXPECT_TRUE(RobotsRules::fromAnswer(status, all, "x").allows("/a")) << status;
    for (std::optional<int> status : {std::optional<int>(500), std::optional<int>(503), std::optional<int>()})
        EXPECT_FALSE(RobotsRules::fromAnswer(status, "", "x").allows("/a"));
    // The blanket denial still allows robots.txt itself.
    EXPECT_TRUE(RobotsRules::disallowAll().allows("/robots.txt"));
    // A rule near the end of 500 KiB still counts; past kParseBytes none does.
    std::string big = "user-agent: *\n";
    while (big.size() < 500 * 1024)
        big += "disallow: /filler/path/that/matches/nothing\n";
    EXPECT_FALSE(RobotsRules::parse(big + "disallow: /late\n", "x").allows("/late"));
    // Adding kParseBytes of comment characters pushes the last rule past the parse limit, so it is
    // ignored.
    big += std::string(RobotsRules::kParseBytes, '#') + "\ndisallow: /later\n";
    EXPECT_TRUE(RobotsRules::parse(big, "x").allows("/later"));
    // The product token ends at the first character that is not a letter, '_' or '-', so a digit
    // or slash ends it, and a leading slash leaves it empty.
    EXPECT_EQ(productToken("Mozilla/5.0 (X11; Linux x86_64)"), "Mozilla");
    EXPECT_EQ(productToken("Link_Trawl-er2/1.0"), "Link_Trawl-er");
    EXPECT_EQ(productToken("/x"), "");
}

TEST(RobotsCache, AnswersKeptADayFailuresRetriedAndTheLeastUsedDropped)
{
    // Cache for agent foobot; the 2 bounds the entries, since storing a third site below drops
    // one.
    RobotsCache cache("foobot", 2);
    const CrawlAddress a = crawlAddress("https://a.example:8443/x"), b = crawlAddress("http://b.example/"),
                       c = crawlAddress("http://c.example/");
    EXPECT_EQ(RobotsCache::robotsAddress(a), "https://a.example:8443/robots.txt");
    // nullptr means no usable answer is held, so the caller must fetch robots.txt.
    EXPECT_EQ(cache.rules(a, 0), nullptr);
    cache.store(a, {200, "user-agent: foobot\ndisallow: /x\n", {}}, 0);
    EXPECT_FALSE(cache.rules(a, RobotsCache::kKeepMs - 1)->allows("/x"));
    // An answer is used up to kKeepMs - 1 and is gone exactly at kKeepMs.
    EXPECT_EQ(cache.rules(a, RobotsCache::kKeepMs), nullptr);
    // A server failure keeps the day-old answer in use, and is asked again soon.
    const Ms t = RobotsCache::kKeepMs - 2 * RobotsCache::kRetryMs;
    EXPECT_EQ(cache.store(a, {503, "", {}}, t).unavailableWhy(), "");
    EXPECT_FALSE(cache.rules(a, t)->allows("/x"));
    EXPECT_TRUE(cache.rules(a, t)->allows("/y"));
    EXPECT_EQ(cache.rules(a, t + RobotsCache::kRetryMs), nullptr);
    // Unreachable, with nothing before: every page disallowed, and why.
    EXPECT_EQ(cache.store(b, {std::nullopt, "", "did not arrive within 15 s"}, 0).unavailableWhy(),
              "robots.txt did not arrive within 15 s: the site counts as disallowed");
    EXPECT_FALSE(cache.rules(b, RobotsCache::kRetryMs - 1)->allows("/y"));
    EXPECT_EQ(cache.rules(b, RobotsCache::kRetryMs), nullptr);
    EXPECT_EQ(cache.store(b, {500, "", {}}, 1).unavailableWhy(),
              "robots.txt answered HTTP 500: the site counts as disallowed");
    // Reading a makes b the least recently used, so storing c evicts b.
    cache.rules(a, t);
    cache.store(c, {200, "", {}}, 2); // b was asked least recently
    EXPECT_EQ(cache.rules(b, 3), nullptr);
    EXPECT_NE(cache.rules(a, t), nullptr);
    EXPECT_TRUE(cache.rules(c, 3)->allows("/x"));
}
