// What readDocumentLinks tells its caller besides the links: the pages only
// the engine can read as it would, the signals, and the cut of a text.
#include "html/DocumentLinks.h"
#include "html/ShownText.h"

#include <gtest/gtest.h>

using namespace lt;

namespace {

DocumentLinks read(const std::string& body, const std::string& type = "text/html; charset=utf-8",
                   LinkReadOptions options = {})
{
    return readDocumentLinks({"HTTP://Example.COM:80/a/../p?q#f", type, body}, options);
}

} // namespace

TEST(DocumentLinks, PagesOnlyTheEngineReadsAsItWould)
{
    for (const char* type : {"application/xhtml+xml", "text/plain", "", "image/png"})
        EXPECT_TRUE(read("<a href=/x>x</a>", type).needsBrowser) << type;
    EXPECT_FALSE(read("<a href=/x>x</a>", " Text/HTML ;charset=utf-8").needsBrowser);
    EXPECT_TRUE(read("<p>\xD6\xD0\xCE\xC4</p>", "text/html").needsBrowser);
    EXPECT_TRUE(read("<meta charset=utf-7><p>x</p>", "text/html").needsBrowser);
    EXPECT_TRUE(read("<body><meta http-equiv=Refresh content='0; url=/next'>").needsBrowser);
    EXPECT_FALSE(read("<template><meta http-equiv=refresh content=0></template>").needsBrowser);
    const std::string frames = "<iframe src=/f></iframe><a href=/x>x</a>";
    EXPECT_FALSE(read(frames).needsBrowser);
    EXPECT_TRUE(read(frames, "text/html", {false, true}).needsBrowser);
    const std::string shadow = "<div><template shadowroot=open><slot></slot></template><a href=/x>x</a></div>";
    EXPECT_FALSE(read(shadow).needsBrowser);
    EXPECT_TRUE(read(shadow, "text/html", {true, false}).needsBrowser);
}

TEST(DocumentLinks, ScriptsThatCouldChangeThePage)
{
    EXPECT_FALSE(read("<a href=/x>x</a><script type=application/ld+json>{}</script>").scripted);
    EXPECT_FALSE(read("<noscript><script>x()</script></noscript><template><script></script></template>").scripted);
    EXPECT_TRUE(read("<script>x()</script>").scripted);
    EXPECT_TRUE(read("<script type=module src=m.js></script>").scripted);
    EXPECT_TRUE(read("<script language=JavaScript>x()</script>").scripted);
    EXPECT_TRUE(read("<body onload=x()>").scripted);
    EXPECT_TRUE(read("<svg><script>x()</script></svg>").scripted);
    EXPECT_TRUE(read("<a href=' JavaScript:void(0)'>x</a>").scripted);
}

TEST(DocumentLinks, StyleSheetsOfThePage)
{
    EXPECT_FALSE(read("<a href=/x>x</a><link rel=icon href=/i>").styled);
    EXPECT_TRUE(read("<style>a{visibility:hidden}</style>").styled);
    EXPECT_TRUE(read("<link rel='Alternate StyleSheet' href=/s.css>").styled);
    EXPECT_TRUE(read("<span style='display:block'>x</span>").styled);
}

TEST(DocumentLinks, LocationAndLinksAsTheEngineWritesThem)
{
    const DocumentLinks links = read("<base href=/b/><a href=x>x</a><area href=y><a>no href</a><a href=''>e</a>",
                                     "text/html; charset=utf-8", {true, false});
    EXPECT_EQ(links.location, "http://example.com/p?q#f");
    EXPECT_EQ(links.links, (std::vector<std::string>{"http://example.com/b/x", "http://example.com/b/y",
                                                     "http://example.com/b/"}));
    EXPECT_EQ(links.texts, (std::vector<std::string>{"x", "", "e"}));
    EXPECT_EQ(links.encoding, "UTF-8");
}

TEST(ShownText, BlanksCollapsedAndCutAsTheReadingScriptDoes)
{
    // JavaScript's \s: NBSP, U+3000, U+FEFF and line separators too, not
    // the zero-width space.
    EXPECT_EQ(ShownText::collapse(" a \xC2\xA0\xE3\x80\x80 b\xE2\x80\xA8\xEF\xBB\xBF" "c\xE2\x80\x8B ", 200),
              "a b c\xE2\x80\x8B");
    // 200 UTF-16 units are kept whole; past them, 200 characters with a
    // pair of surrogates as one, then trimmed again.
    const std::string emoji = "\xF0\x9F\x98\x80";
    std::string text(198, 'x');
    EXPECT_EQ(ShownText::collapse(text + emoji, 200), text + emoji);
    EXPECT_EQ(ShownText::collapse(text + emoji + "y", 200), text + emoji + "y");
    EXPECT_EQ(ShownText::collapse(text + emoji + "yz", 200), text + emoji + "y");
    EXPECT_EQ(ShownText::collapse(std::string(199, 'x') + " y" + emoji, 200), std::string(199, 'x'));
}
