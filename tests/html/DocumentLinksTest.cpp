// What readDocumentLinks tells its caller besides the links: the pages only
// the engine can read as it would, what of a page could run, the bounds of
// its tree, and the cut of a text.
#include "html/DocumentLinks.h"
#include "html/LinkText.h"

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
    for (const char* type : {"application/xhtml+xml", "text/xml", "", "application/pdf"}) {
        const DocumentLinks d = read("<a href=/x>x</a>", type);
        EXPECT_TRUE(d.needsBrowser && d.unread && d.links.empty()) << type;
    }
    // Shown without links in any reading.
    for (const char* type : {"text/plain", "image/png", "application/json"}) {
        const DocumentLinks d = read("<a href=/x>x</a>", type);
        EXPECT_TRUE(!d.needsBrowser && !d.runs && d.links.empty()) << type;
    }
    EXPECT_FALSE(read("<a href=/x>x</a>", " Text/HTML ;charset=utf-8").needsBrowser);
    EXPECT_TRUE(read("<meta charset=utf-7><p>x</p>", "text/html").unread);
    // Read all the same, as well as it can be: a guessed encoding, a
    // refresh's own links, a page read deep without its frames' links.
    const DocumentLinks guessed = read("<a href='http://b\xC3\xBC" "cher.example/'>x</a><a href=/y>y</a>", "text/html");
    ASSERT_TRUE(guessed.needsBrowser);
    EXPECT_FALSE(guessed.unread);
    EXPECT_EQ(guessed.links.size(), 2u);
    EXPECT_EQ(guessed.encoding, "windows-1252");
    const DocumentLinks refresh = read("<body><meta http-equiv=Refresh content='0; url=/next'><a href=/own>o</a>");
    EXPECT_TRUE(refresh.needsBrowser && !refresh.unread);
    EXPECT_EQ(refresh.links, std::vector<std::string>{"http://example.com/own"});
    EXPECT_FALSE(read("<template><meta http-equiv=refresh content=0></template>").needsBrowser);
    const std::string frames = "<iframe src=/f></iframe><a href=/x>x</a>";
    EXPECT_FALSE(read(frames).needsBrowser);
    EXPECT_TRUE(read(frames, "text/html", {false, true}).needsBrowser);
    const std::string shadow = "<div><template shadowroot=open><slot></slot></template><a href=/x>x</a></div>";
    EXPECT_FALSE(read(shadow, "text/html", {true, false}).needsBrowser);
    EXPECT_TRUE(read(shadow, "text/html", {false, true}).needsBrowser);
}

TEST(DocumentLinks, WhatOfThePageCouldRun)
{
    for (const char* nothing : {"<a href=/x>x</a><script type=application/ld+json>{}</script>",
                                "<noscript><script>x()</script></noscript><template><script></script></template>",
                                "<a href='javascript:void(0)'>x</a><form action=javascript:x()></form>",
                                "<style>a{display:none}</style><link rel=stylesheet href=/s.css><img src=/i.png>",
                                "<script type=text/template><a href=/t>t</a></script>"})
        EXPECT_FALSE(read(nothing).runs) << nothing;
    const std::pair<const char*, const char*> runs[] = {
        {"<script>x()</script>", "a script"},
        {"<script type=module src=m.js></script>", "a script"},
        {"<script language=JavaScript>x()</script>", "a script"},
        {"<body onload=x()>", "an event handler (onload)"},
        {"<svg><script>x()</script></svg>", "a script"},
        {"<img src=/i OnError=x()>", "an event handler (onerror)"},
        {"<iframe src='javascript:parent.x()'></iframe>", "a frame"},
        {"<iframe srcdoc='&lt;script>parent.x()&lt;/script>'></iframe>", "a frame"},
        {"<meta http-equiv=refresh content=5>", "a meta refresh"},
        {"<object data=/o.swf></object>", "an object or embed"},
        {"<embed src=/e.swf>", "an object or embed"},
    };
    for (const auto& [html, what] : runs)
        EXPECT_EQ(read(html).runs, std::optional<std::string>(what)) << html;
    // What runs as one text: the same scripts from another folder are the same.
    const auto runsOf = [](const char* url, const char* html) {
        return readDocumentLinks({url, "text/html", html}).runsFingerprint;
    };
    EXPECT_EQ(runsOf("http://d.example/a/x.html", "<script src=../_static/s.js></script>"),
              runsOf("http://d.example/b/c/y.html", "<script src=/_static/s.js></script><p>other</p>"));
    EXPECT_NE(runsOf("http://d.example/", "<script>x()</script>"), runsOf("http://d.example/", "<script>y()</script>"));
    EXPECT_EQ(runsOf("http://d.example/", "<p>nothing</p>"), "");
}

TEST(DocumentLinks, TheTreeIsBoundedAsTheEnginesAndCostsItsSizeAlone)
{
    // Nested past any bound: every element past the engine's depth is
    // attached at it, so a link's own elements are its siblings there.
    for (const int depth : {600, 200000}) {
        std::string html;
        for (int i = 0; i < depth; ++i)
            html += "<div>";
        html += "<a href=/deep>deep <b>bold</b></a>";
        for (int i = 0; i < depth; ++i)
            html += "</div>";
        html += "<a href=/after>after</a>";
        const DocumentLinks d = read(html, "text/html; charset=utf-8", {true, false});
        EXPECT_EQ(d.links, (std::vector<std::string>{"http://example.com/deep", "http://example.com/after"})) << depth;
        EXPECT_EQ(d.texts, (std::vector<std::string>{"deep", "after"})) << depth;
    }
    // One element of 100,000 attributes.
    std::string many = "<a href=/a";
    for (int i = 0; i < 100000; ++i)
        many += " d" + std::to_string(i) + "=" + std::to_string(i);
    const DocumentLinks d = read(many + ">a</a>");
    EXPECT_EQ(d.links, std::vector<std::string>{"http://example.com/a"});
    EXPECT_FALSE(d.runs);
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

TEST(LinkText, BlanksCollapsedAndCutAsTheReadingScriptDoes)
{
    // JavaScript's \s: NBSP, U+3000, U+FEFF and line separators too, not
    // the zero-width space.
    EXPECT_EQ(collapsedText(" a \xC2\xA0\xE3\x80\x80 b\xE2\x80\xA8\xEF\xBB\xBF" "c\xE2\x80\x8B ", 200),
              "a b c\xE2\x80\x8B");
    // 200 UTF-16 units are kept whole; past them, 200 characters with a
    // pair of surrogates as one, then trimmed again.
    const std::string emoji = "\xF0\x9F\x98\x80";
    std::string text(198, 'x');
    EXPECT_EQ(collapsedText(text + emoji, 200), text + emoji);
    EXPECT_EQ(collapsedText(text + emoji + "y", 200), text + emoji + "y");
    EXPECT_EQ(collapsedText(text + emoji + "yz", 200), text + emoji + "y");
    EXPECT_EQ(collapsedText(std::string(199, 'x') + " y" + emoji, 200), std::string(199, 'x'));
}
