// readDocumentLinks against the engine itself: every page of the corpus is
// served on 127.0.0.1, loaded in a page of the engine and read as a search
// reads it (requestSnapshot with texts, snapshotFromAnswer); the same bytes
// read by readDocumentLinks, with addressBarForm applied as the search
// applies it, must give the same location, links and texts, byte for byte.
#include "EngineTestSupport.h"
#include "HttpTestServer.h"
#include "html/DocumentLinks.h"
#include "search/engine/AddressForm.h"
#include "search/engine/HarvestPage.h"

#include <QTest>
#include <fstream>
#include <sstream>

using namespace lt;
using namespace lt::test;

namespace {

// path keeps a query and a fragment, so location and relative resolution are compared with both
// present.
struct Page {
    std::string name;
    std::string contentType;
    std::string body;
    std::string path = "/doc/page.html?orig=1#top";
};

// Read in binary so that no newline translation changes the bytes that both readers see.
std::string corpus(const std::string& file)
{
    std::ifstream in(std::string(LT_HTML_CORPUS) + "/" + file, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The engine's reading of pages, each loaded in turn in one page.
class EngineReader {
public:
    PageSnapshot read(const Page& p)
    {
        // Each page gets a fresh number: the first read uses /1/doc/page.html?orig=1#top, so pages
        // sharing a path never share an address.
        const std::string path = "/" + std::to_string(++served_) + p.path;
        HttpTestServer::Response response;
        response.contentType = p.contentType;
        response.body = p.body;
        // The server is keyed on the path alone; query and fragment are cut at the first ? or #.
        server_.serve(path.substr(0, path.find_first_of("?#")), response);
        bool loaded = false;
        // Single-shot, so each read waits only for its own load and connections do not pile up on
        // the reused page.
        QObject::connect(&page_, &QWebEnginePage::loadFinished, &page_, [&](bool) { loaded = true; },
                         Qt::SingleShotConnection);
        page_.load(QUrl(QString::fromStdString(server_.url(path))));
        page_.setVisible(true);
        EXPECT_TRUE(QTest::qWaitFor([&] { return loaded; }, 60000)) << p.name << " did not load";
        QVariant answer;
        bool answered = false;
        // The snapshot comes back through the callback and is waited for like the load.
        requestSnapshot(page_, options, [&](const QVariant& v) {
            answer = v;
            answered = true;
        });
        EXPECT_TRUE(QTest::qWaitFor([&] { return answered; }, 60000)) << p.name << " was not read";
        return page_.snapshotOf(answer, options);
    }
    // Uses the current number, so for a given page it matches read(p) only when called after it.
    std::string url(const Page& p) const { return server_.url("/" + std::to_string(served_) + p.path); }

    // The same options as the readDocumentLinks call in expectSameReading, so both sides read
    // texts alike.
    static constexpr SnapshotOptions options{true, false};

private:
    HttpTestServer server_;
    // One page on the shared profile, reused for every load.
    HarvestPage page_{EngineEnvironment::profile()};
    int served_ = 0;
};

// exact: the page is one this reading reads exactly (no needsBrowser);
// otherwise its best is compared all the same.
void expectSameReading(EngineReader& engine, const Page& p, bool exact = true)
{
    SCOPED_TRACE(p.name);
    // The engine reads first, so url(p) carries the number this page was served under.
    const PageSnapshot expected = engine.read(p);
    const DocumentLinks read = readDocumentLinks({engine.url(p), p.contentType, p.body}, {true, false});
    if (exact) {
        // On failure, prints the reason readDocumentLinks gave for needing the browser.
        ASSERT_FALSE(read.needsBrowser) << *read.needsBrowser;
    }
    // addressBarForm is applied to this reading only, as the search applies it; the engine's
    // values are compared as they come.
    EXPECT_EQ(addressBarForm(read.location), expected.location);
    std::vector<std::string> links;
    for (const std::string& link : read.links)
        links.push_back(addressBarForm(link));
    EXPECT_EQ(links, expected.links);
    // Texts are compared without any rewriting.
    EXPECT_EQ(read.texts, expected.anchorTexts);
}

void expectSameReadings(const std::vector<Page>& pages, bool exact = true)
{
    EngineReader engine;
    for (const Page& p : pages)
        expectSameReading(engine, p, exact);
}

// depth elements named tag, nested, around what, and closed again.
std::string nested(int depth, const std::string& tag, const std::string& what)
{
    // For example, nested(2, "b", "x") gives <b><b>x</b></b>.
    std::string html;
    for (int i = 0; i < depth; ++i)
        html += "<" + tag + ">";
    html += what;
    for (int i = 0; i < depth; ++i)
        html += "</" + tag + ">";
    return html;
}

const char* const kHtml = "text/html";

// A page of ASCII bytes that shows the encoding it was read in: a link's
// query holds é and 中 as character references.
std::string asciiPage(const std::string& before, const std::string& after = {})
{
    // How the references end up in the query depends on the encoding the page was decided to be
    // in, so a wrong decision shows up in the link.
    return before + "<a href=\"/p?q=&#233;&#20013;\">t</a>" + after;
}

} // namespace

TEST(HtmlOracle, TreeBuildingAsTheEngineParses)
{
    // noscript with scripting on, template contents, SVG and MathML,
    // foster parenting, the adoption agency, raw text elements, character
    // references without ";", and quirks against standards mode.
    expectSameReadings({{"tree", kHtml, corpus("tree.html")},
                        {"quirks", kHtml, corpus("quirks.html")},
                        {"standards", kHtml, corpus("standards.html")}});
}

TEST(HtmlOracle, LinkTextsAreTheirTextContent)
{
    expectSameReadings({{"texts", kHtml, corpus("texts.html")}});
}

TEST(HtmlOracle, TheTreesDepthCappedAsTheEngineCapsIt)
{
    // Inline elements inside the link, text after it, then a second link: the texts must join its
    // descendants' text exactly.
    const std::string link = "<a href=/d>d<b>b</b>t<span>s<i>i</i></span>e</a>x<a href=/e>e</a>";
    std::vector<Page> pages;
    // Depths around the engine's cap, for block and inline tags; seven depths times three tags
    // give 21 pages.
    for (const int depth : {505, 509, 510, 511, 512, 600, 1000})
        for (const char* tag : {"div", "span", "b"})
            pages.push_back({std::string(tag) + " " + std::to_string(depth), kHtml,
                             nested(depth, tag, link) + "<a href=/after>after</a>"});
    std::string cells;
    // 300 unclosed table, row and cell triples, each nesting the next.
    for (int i = 0; i < 300; ++i)
        cells += "<table><tr><td>";
    pages.push_back({"table cells", kHtml, cells + link});
    pages.push_back({"lists", kHtml, nested(600, "ul", "<li>" + link)});
    expectSameReadings(pages);
}

TEST(HtmlOracle, PagesThatCanRunNothingReadAsTheEngineReadsThem)
{
    EngineReader engine;
    for (const char* file : {"quirks.html", "standards.html", "static.html"}) {
        // The runs check uses the previous page's number, since engine.url comes before read here.
        const Page p{file, kHtml, corpus(file)};
        EXPECT_FALSE(readDocumentLinks({engine.url(p), kHtml, p.body}).runs) << file;
        expectSameReading(engine, p);
    }
}

TEST(HtmlOracle, AnUndeclaredEncodingIsReadAsTheEngineGuessesIt)
{
    const std::string gbk = "\xD6\xD0\xCE\xC4\xB5\xC4\xCE\xC4\xD7\xD6\xA3\xAC\xD5\xE2\xCA\xC7\xD2\xBB\xB8\xF6";
    EngineReader engine;
    expectSameReading(engine,
                      {"windows-1252 bytes", kHtml, "<p>caf\xE9 na\xEFve r\xE9sum\xE9</p><a href=\"/p?q=caf\xE9\">caf\xE9</a>"},
                      false);
    expectSameReading(engine, {"GBK bytes", kHtml, "<p>" + gbk + gbk + gbk + "</p><a href=\"/p?q=" + gbk + "\">" + gbk + "</a>"},
                      false);
    // UTF-8, which the engine never guesses: its detector's guess is its
    // own (here ISO-8859-2), but the links are the page's two.
    const Page utf8{"UTF-8 bytes, a host past ASCII", kHtml,
                    "<a href=\"http://b\xC3\xBC" "cher.example/x\">B\xC3\xBC" "cher</a> <a href=\"/p?q=\xC3\xA9\">\xC3\xA9</a>"};
    const DocumentLinks read = readDocumentLinks({engine.url(utf8), kHtml, utf8.body});
    EXPECT_TRUE(read.needsBrowser);
    // Only the counts are compared, since each side's guessed encoding differs.
    EXPECT_EQ(read.links.size(), engine.read(utf8).links.size());
    EXPECT_EQ(read.links.size(), 2u);
}

TEST(HtmlOracle, UrlFormsResolvedAndWrittenAsTheEngineDoes)
{
    // The same links in a UTF-8 and in a windows-1252 page: queries differ.
    const std::string urls = corpus("urls.html");
    // The same bytes under two declared charsets and a deeper path: queries must follow each
    // page's encoding.
    expectSameReadings({{"urls in UTF-8", "text/html; charset=utf-8", urls, "/dir/sub/page.html?x=1#top"},
                        {"urls in windows-1252", "text/html; charset=windows-1252", urls,
                         "/dir/sub/page.html?x=1#top"}});
}

TEST(HtmlOracle, BaseUrls)
{
    // One link of each form: relative with a query reference, absolute path, empty, fragment,
    // query only, and network-path.
    const std::string links = "<a href=\"x?q=&#233;\">x</a><a href=\"/abs\">abs</a><a href=\"\">empty</a>"
                              "<a href=\"#f\">f</a><a href=\"?q\">q</a><a href=\"//h/p\">net</a>";
    // Declares windows-1252 so each base case's query reference is encoded the same way.
    const std::string head = "<meta charset=\"windows-1252\">";
    expectSameReadings({
        {"relative base, not those in a template or SVG", kHtml,
         head + "<template><base href=\"http://t.example/\"></template><svg><base href=\"http://s.example/\"></svg>"
                "<base href=\"sub/dir/\">" + links},
        {"the first base with href, in the body after the links", kHtml,
         head + links + "<base target=\"_blank\"><base href=\"http://b.example/d/?q=&#233;\">"},
        {"an empty href ends the search", kHtml,
         head + "<base href=\"\"><base href=\"http://second.example/\">" + links},
        {"data: is not a base", kHtml, head + "<base href=\"data:text/html,x\">" + links},
        {"an invalid base leaves relative links empty", kHtml, head + "<base href=\"http://h:99999/\">" + links},
        {"a base that is no hierarchy", kHtml, head + "<base href=\"foo:bar\">" + links},
        {"a base of an unknown scheme with a host", kHtml, head + "<base href=\"foo://host/dir/page\">" + links},
        {"backslashes in a base", kHtml, head + "<base href=\"\\\\bs.example\\p\\q\">" + links},
    });
}

TEST(HtmlOracle, EncodingDecidedAsTheEngineDecides)
{
    const std::string pad(1100, 'y');
    // 1100 bytes, long enough to carry the meta past the 1 KB point in each case below.
    const std::string comment = "<!-- " + std::string(1100, 'x') + " -->";
    const std::string gbk = "\xD6\xD0\xCE\xC4"; // 中文
    const std::string gbkLink = "<a href=\"/p/" + gbk + "?q=" + gbk + "&#233;&#8364;&#x1F600;\">" + gbk + "</a>";
    // <a href=/中?q=中>中 in UTF-16LE (中 is "-N").
    static const char kUtf16[] = "<\0a\0 \0h\0r\0e\0f\0=\0/\0-N?\0q\0=\0-N>\0-N";
    // sizeof minus 1 drops the array's terminating NUL; the embedded NULs are kept because the
    // length is given.
    const std::string utf16(kUtf16, sizeof kUtf16 - 1);
    expectSameReadings({
        {"byte order mark over header and meta", "text/html; charset=windows-1252",
         "\xEF\xBB\xBF<meta charset=\"gbk\"><a href=\"/p/\xE4\xB8\xAD?q=\xE4\xB8\xAD\">\xE4\xB8\xAD</a>"},
        {"UTF-16LE by its mark", kHtml, "\xFF\xFE" + utf16},
        {"UTF-16 in the header, no mark", "text/html; charset=utf-16", utf16},
        {"header over meta", "text/html; charset=gbk", "<meta charset=\"utf-8\">" + gbkLink},
        {"unknown header label, then meta", "text/html; charset=foo", "<meta charset=\"gb2312\">" + gbkLink},
        {"latin1 header is windows-1252", "text/html; charset=ISO-8859-1",
         "<meta charset=\"gbk\"><a href=\"/p/\x80\x81\x8D\xE9?q=\x80\x81\x8D\xE9&#26085;\">\x80\xE9</a>"},
        {"meta after 1 KB of head", kHtml, asciiPage("<html><head>" + comment + "<meta charset=\"gbk\"></head>")},
        {"meta after 1 KB of title", kHtml,
         asciiPage("<title>" + pad + "</title><meta charset=\"gbk\">")},
        {"meta after 1 KB of body", kHtml, asciiPage("<body><p>" + pad + "</p><meta charset=\"gbk\">")},
        {"meta in the body before 1 KB", kHtml, asciiPage("<body><p>y</p><meta charset=\"gbk\">")},
        {"no meta in title, comment or script", kHtml,
         asciiPage("<title><meta charset=\"gbk\"></title><!--<meta charset=\"euc-jp\">--><script type=\"x\">"
                   "<meta charset=\"euc-kr\"></script><meta charset=\"shift_jis\">")},
        {"a meta in noscript counts", kHtml, asciiPage("<head><noscript><meta charset=\"gbk\"></noscript>")},
        {"http-equiv content-type", kHtml,
         asciiPage("<meta http-equiv=\"Content-Type\" content=\"text/html; charset='gb2312'\">")},
        {"content without http-equiv is no declaration", kHtml,
         asciiPage("<meta content=\"text/html; charset=gb2312\"><meta charset=\"shift_jis\">")},
        {"UTF-16 in a meta is UTF-8", kHtml, asciiPage("<meta charset=\"utf-16le\">")},
        {"x-user-defined in a meta is windows-1252", kHtml, asciiPage("<meta charset=\"x-user-defined\">")},
        {"XML declaration", kHtml, asciiPage("<?xml version=\"1.0\" encoding=\"gbk\"?>")},
        {"a label the engine does not know", kHtml, asciiPage("<meta charset=\"koi8-ru\">")},
        {"big5-hkscs is its own", kHtml, asciiPage("<meta charset=\"big5-hkscs\">")},
        {"nothing declared, ASCII", kHtml, asciiPage("<p>plain</p>")},
        {"GBK page", "text/html; charset=gbk", "<p>" + gbk + "</p>" + gbkLink},
        {"GB18030 four-byte characters", kHtml,
         "<meta charset=\"gb18030\"><a href=\"/p/\x94\x39\xFC\x36?q=\x94\x39\xFC\x36&#1488;\">\x94\x39\xFC\x36</a>"},
        {"Big5 page", kHtml, "<meta charset=\"big5\"><a href=\"/p/\xA4\xA4?q=\xA4\xA4&#1046;\">\xA4\xA4</a>"},
        {"Shift_JIS page", kHtml,
         "<meta charset=\"shift_jis\"><a href=\"/p/\x93\xFA\x96\x7B?q=\x93\xFA\x96\x7B\">\x93\xFA</a>"},
        {"EUC-KR page", kHtml, "<meta charset=\"euc-kr\"><a href=\"/p/\xC7\xD1?q=\xC7\xD1&#1046;\">\xC7\xD1</a>"},
        {"windows-1251 page", kHtml,
         "<meta charset=\"windows-1251\"><a href=\"/p/\xEF\xF0?q=\xEF\xF0&#233;\">\xEF\xF0</a>"},
        {"ISO-2022-JP query", kHtml, asciiPage("<meta charset=\"iso-2022-jp\">")},
        {"replacement encoding shows nothing", kHtml, asciiPage("<meta charset=\"iso-2022-kr\">")},
    });
}
