// Url against answers measured on the engine (a.href of each input on a
// page at kBase); each row guards one rule where the URL Standard, QUrl or
// a naive parser would answer otherwise.
#include "html/TextCodec.h"
#include "html/Url.h"

#include <gtest/gtest.h>

using namespace lt;

namespace {

const char* const kBase = "http://h.example/dir/sub/page.html?x=1#top";

struct Case {
    const char* input;
    const char* href;
};

void expectHrefs(const Url& base, std::initializer_list<Case> cases, const QueryEncoder* query = nullptr)
{
    for (const Case& c : cases)
        EXPECT_EQ(base.resolve(c.input, query).href(), c.href) << "input: " << c.input;
}

} // namespace

TEST(Url, BlanksBackslashesAndSchemeRelativeForms)
{
    expectHrefs(Url::parse(kBase), {
        {" \t/a\tb\nc\rd ", "http://h.example/abcd"},
        {"\x01/ctl\x1F", "http://h.example/ctl"},
        {"\\x\\y", "http://h.example/x/y"},
        {"http:rel", "http://h.example/dir/sub/rel"},
        {"http:/rel", "http://h.example/rel"},
        {"http:\\\\h2\\p", "http://h2/p"},
        {"///p", "http://p/"},
        {"http://", "http:"},
        {"http:", "http://h.example/dir/sub/page.html?x=1"},
        {"", "http://h.example/dir/sub/page.html?x=1"},
        {"?", "http://h.example/dir/sub/page.html?"},
        {"1a:b", "http://h.example/dir/sub/1a:b"},
        {"ht%74p://h/", "http://h.example/dir/sub/http://h/"},
    });
}

TEST(Url, PortsAndAddresses)
{
    expectHrefs(Url::parse(kBase), {
        {"HTTP://EXAMPLE.COM", "http://example.com/"},
        {"http://h:0080/", "http://h/"},
        {"https://h:80/", "https://h:80/"},
        {"ftp://h:21/", "ftp://h/"},
        {"http://h:65536/", "http://h:65536/"},
        {"http://h:/", "http://h/"},
        {"http://0x7f.1/", "http://127.0.0.1/"},
        {"http://017700000001/", "http://127.0.0.1/"},
        {"http://1.2.3/", "http://1.2.0.3/"},
        {"http://1.2.3.09/", "http://1.2.3.09/"},
        {"http://[0:0:0:0:0:0:0:1]:8080/", "http://[::1]:8080/"},
        {"http://[1:0:0:2:0:0:0:3]/", "http://[1:0:0:2::3]/"},
        {"http://[::ffff:1.2.3.4]/", "http://[::ffff:102:304]/"},
        {"http://[::1%25eth0]/", "http://[::1%25eth0]/"},
    });
}

TEST(Url, HostNames)
{
    expectHrefs(Url::parse(kBase), {
        // UTS 46 transitional, as the engine's Chromium had it.
        {"http://fa\xC3\x9F.de/", "http://fass.de/"},
        {"http://\xE2\x98\x83.net/", "http://xn--n3h.net/"},
        {"http://\xEF\xBC\xA1\xEF\xBC\xA2\xEF\xBC\xA3.com/", "http://abc.com/"},
        {"http://%E6%97%A5.jp/", "http://xn--wgv.jp/"},
        {"http://ab--c.\xE6\x97\xA5\xE6\x9C\xAC/", "http://ab--c.xn--wgv71a/"},
        // The bidi rule fails: the host is written escaped, as given.
        {"http://a.\xD7\x90" "b.com/", "http://a.%D7%90b.com/"},
        {"http://xn--zz.com/", "http://xn--zz.com/"},
        {"http://a%zzb/", "http://a%25zzb/"},
        {"http://a b/", "http://a%20b/"},
        {"http://a!$&'()+,;=_~b/", "http://a%21%24%26%27%28%29+%2C%3B%3D_%7Eb/"},
    });
}

TEST(Url, PathsQueriesFragmentsAndUserInfo)
{
    expectHrefs(Url::parse(kBase), {
        {"/a/./b/../../../c", "http://h.example/c"},
        {"/a/.%2e/b", "http://h.example/b"},
        {"/%41%7e%2F%zz%%30%30", "http://h.example/A~%2F%zz%2500"},
        {"/sp ace\"<>`{}|^'[]@:;!$&()*+,=~", "http://h.example/sp%20ace%22%3C%3E%60%7B%7D%7C%5E'[]@:;!$&()*+,=~"},
        {"/\xC3\xA9", "http://h.example/%C3%A9"},
        {"?q= \"'<>`{}|^\\\xC3\xA9", "http://h.example/dir/sub/page.html?q=%20%22%27%3C%3E`{}|^\\%C3%A9"},
        {"#f \"<>`{}'\xC3\xA9%zz\x7F", "http://h.example/dir/sub/page.html?x=1#f%20%22%3C%3E%60{}'%C3%A9%zz%7F"},
        {"http://a@b@c/", "http://a%40b@c/"},
        {"http://a:b:c@h/", "http://a:b%3Ac@h/"},
        {"http://u:@h/", "http://u@h/"},
        {"http://a!$&'()*+,-._~%41:p<>\"`{}|^[];=@h/", "http://a!$&%27()*+,-._~%41:p%3C%3E%22%60%7B%7D%7C%5E%5B%5D%3B%3D@h/"},
    });
}

TEST(Url, OtherSchemes)
{
    expectHrefs(Url::parse(kBase), {
        {"JavaScript:alert( 1 )", "javascript:alert( 1 )"},
        {"javascript:a?b c#e f", "javascript:a?b%20c#e%20f"},
        {"MAILTO:A B@c \xC3\xA9", "mailto:A%20B@c%20%C3%A9"},
        {"mailto:a#b?c#d e", "mailto:a#b?c%23d%20e"},
        {"data:a\tb", "data:a%09b"},
        {"file:x", "file:///x"},
        {"foo://A B/a/../c", "foo://A B/a/../c"},
        {"chrome-extension://ABC/a/../b", "chrome-extension://abc/b"},
        {"filesystem:http://a/temporary/x/../y", "filesystem:http://a/temporary/y"},
    });
}

TEST(Url, BasesThatAreNoHierarchy)
{
    expectHrefs(Url::parse("foo:bar"), {{"x", ""}, {"#f", "foo:bar#f"}, {"http://o/", "http://o/"}});
    expectHrefs(Url::parse("foo://host/dir/page"), {{"x", "foo://host/dir/x"}, {"//h/p", "foo://h/p"}});
    expectHrefs(Url(), {{"x", ""}, {"#f", ""}, {"http://o/", "http://o/"}});
}

TEST(Url, QueryInTheDocumentsEncoding)
{
    const Url base = Url::parse(kBase);
    // What windows-1252 lacks is a character reference, escaped.
    expectHrefs(base, {{"/caf\xC3\xA9?q=caf\xC3\xA9\xE6\x97\xA5", "http://h.example/caf%C3%A9?q=caf%E9%26%2326085%3B"}},
                TextCodec::named("windows-1252"));
    // GBK writes the euro as 0x80; gb18030 has four-byte sequences.
    expectHrefs(base, {{"?q=\xE2\x82\xAC\xF0\x9F\x98\x80", "http://h.example/dir/sub/page.html?q=%80%26%23128512%3B"}},
                TextCodec::named("GBK"));
    expectHrefs(base, {{"?q=\xD7\x90", "http://h.example/dir/sub/page.html?q=%810%F92"}}, TextCodec::named("GB18030"));
    // ISO-2022-JP ends in its initial state.
    expectHrefs(base, {{"?\xE4\xB8\xAD", "http://h.example/dir/sub/page.html?%1B$BCf%1B(B"}},
                TextCodec::named("ISO-2022-JP"));
    // The query of an absolute link too, not its path or fragment.
    expectHrefs(base, {{"http://o/\xC3\xA9?\xC3\xA9#\xC3\xA9", "http://o/%C3%A9?%E9#%C3%A9"}},
                TextCodec::named("windows-1252"));
}
