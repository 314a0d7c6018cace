// CPU time of reading a page's links from its bytes (readDocumentLinks) and
// of its parts, on a documentation-like page of about 53 KB and 323 links,
// and the HTML parsers a page could be parsed with, side by side on it: the
// time to parse and to find the links, and how many each finds on the
// corpus of tests/html (where the engine's count is the oracle test's).
// Then a page of 150,000 links (5.6 MB) read whole. Run by hand:
//   html_bench [page.html] [runs]
#include "html/DocumentEncoding.h"
#include "html/DocumentLinks.h"
#include "html/HtmlDocument.h"
#include "html/TextCodec.h"

#ifdef LT_BENCH_GUMBO
#include <gumbo.h>
#endif
#ifdef LT_BENCH_LIBXML2
#include <libxml/HTMLparser.h>
#endif

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

// CPU time of the whole process in milliseconds, so time spent blocked or descheduled does not
// count.
double cpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// The median CPU time of runs calls of f, in milliseconds.
double medianMs(int runs, const std::function<void()>& f)
{
    // runs must be at least 1, or times[0] would read an empty vector; for an even count the upper
    // of the two middle values is taken, so 200 runs give the 101st smallest.
    std::vector<double> times;
    for (int r = 0; r < runs; ++r) {
        const double t0 = cpuMs();
        f();
        times.push_back(cpuMs() - t0);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// A manual page as documentation generators write them: a head with
// styles and metadata, a navigation list, sections of paragraphs with
// inline links, code, tables and lists.
std::string documentationPage(int links)
{
    std::ostringstream p;
    p << "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
         "<title>git-config(1) Manual Page</title>\n<link rel=\"stylesheet\" href=\"../style.css\">\n"
         "<style>body{font-family:serif}code{color:#333}</style>\n</head>\n<body class=\"manpage\">\n"
         "<div id=\"header\"><h1>git-config(1) Manual Page</h1></div>\n<div id=\"toc\"><ul>\n";
    // made counts the links written so far, and each loop checks it before writing: the table of
    // contents takes up to 20, then each section up to 11 (3 paragraphs of 2, 3 list entries, 2
    // table rows). For 323 that is 20 + 27 × 11 = 317, then a last section whose paragraphs add
    // the final 6.
    int made = 0;
    for (int i = 0; i < 20 && made < links; ++i, ++made)
        p << "<li><a href=\"#_section_" << i << "\">Section " << i << " &mdash; options</a></li>\n";
    p << "</ul></div>\n<div id=\"content\">\n";
    for (int s = 0; made < links; ++s) {
        p << "<div class=\"sect1\"><h2 id=\"_section_" << s << "\">Section " << s << "</h2>\n<div class=\"sectionbody\">\n";
        for (int para = 0; para < 3 && made < links; ++para) {
            p << "<div class=\"paragraph\"><p>When reading, the values are read from the system, global and "
                 "local files, and options <code>--global</code> and <code>--file &lt;name&gt;</code> tell "
                 "it to read from only that location (see ";
            p << "<a href=\"git-config-" << made << ".html\">git-config(" << made << ")</a>";
            ++made;
            // The second link has a query, an &amp; character reference and a fragment, so every
            // paragraph carries an attribute that must be decoded.
            p << "); see <a href=\"https://git-scm.com/docs/git-" << made << "?query=" << made
              << "&amp;lang=en#options\">the manual</a>.</p></div>\n";
            ++made;
        }
        p << "<div class=\"dlist\"><dl>\n";
        for (int d = 0; d < 3 && made < links; ++d, ++made)
            p << "<dt>core.option" << d << "</dt><dd><p>Whether to follow <a href=\"../howto/topic-" << made
              << ".html#_" << d << "\">the topic</a>.</p></dd>\n";
        p << "</dl></div>\n<div class=\"listingblock\"><pre><code>$ git config --get core.filemode\ntrue"
             "</code></pre></div>\n";
        p << "<table class=\"tableblock\"><tr><th>Key</th><th>Meaning</th></tr>\n";
        for (int r = 0; r < 2 && made < links; ++r, ++made)
            p << "<tr><td><code>key" << r << "</code></td><td><a href=\"/docs/key/" << made
              << "\">key " << made << "</a> sets the value.</td></tr>\n";
        p << "</table>\n</div></div>\n";
    }
    p << "</div>\n<div id=\"footer\"><div id=\"footer-text\">Last updated 2023-01-01 12:00:00 UTC</div></div>\n"
         "</body></html>\n";
    return p.str();
}

std::string bigPage(int links)
{
    std::string page = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>big</title></head><body><ul>\n";
    // The list items are left unclosed and each holds one anchor; an HTML parser closes each li
    // when the next one opens.
    for (int i = 0; i < links; ++i)
        page += "<li><a href=\"/t/" + std::to_string(i) + "\">" + std::to_string(i) + "</a>\n";
    return page + "</ul></body></html>\n";
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::size_t myhtmlLinks(const std::string& html)
{
    lt::HtmlDocument doc(html);
    std::size_t n = 0;
    // Counts a and area elements that have an href, walking the tree recursively so the depth
    // follows the document's nesting; template contents are not entered, as in the gumbo and
    // libxml2 walks, so the three counts stay comparable.
    std::function<void(lt::HtmlDocument::Node)> walk = [&](lt::HtmlDocument::Node node) {
        for (auto c = lt::HtmlDocument::firstChild(node); c; c = lt::HtmlDocument::next(c)) {
            const lt::HtmlTag tag = lt::HtmlDocument::tag(c);
            if ((tag == lt::HtmlTag::A || tag == lt::HtmlTag::Area) && lt::HtmlDocument::attribute(c, "href"))
                ++n;
            if (tag != lt::HtmlTag::Template)
                walk(c);
        }
    };
    walk(doc.root());
    return n;
}

#ifdef LT_BENCH_GUMBO
std::size_t gumboLinks(const std::string& html)
{
    GumboOutput* out = gumbo_parse_with_options(&kGumboDefaultOptions, html.data(), html.size());
    std::size_t n = 0;
    std::function<void(GumboNode*)> walk = [&](GumboNode* node) {
        // Text, comment and other non-element nodes end this branch of the walk; a template node
        // is still checked below, but its children are skipped.
        if (node->type != GUMBO_NODE_ELEMENT && node->type != GUMBO_NODE_TEMPLATE)
            return;
        const GumboElement& e = node->v.element;
        // The namespace test leaves out a elements that sit inside SVG or MathML.
        if (e.tag_namespace == GUMBO_NAMESPACE_HTML && (e.tag == GUMBO_TAG_A || e.tag == GUMBO_TAG_AREA) &&
            gumbo_get_attribute(&e.attributes, "href"))
            ++n;
        if (node->type == GUMBO_NODE_TEMPLATE)
            return;
        for (unsigned i = 0; i < e.children.length; ++i)
            walk(static_cast<GumboNode*>(e.children.data[i]));
    };
    walk(out->root);
    gumbo_destroy_output(&kGumboDefaultOptions, out);
    return n;
}
#endif

#ifdef LT_BENCH_LIBXML2
std::size_t libxml2Links(const std::string& html)
{
    // The encoding is fixed as UTF-8, and the options recover from errors, suppress error and
    // warning output, and forbid network access.
    htmlDocPtr doc = htmlReadMemory(html.data(), static_cast<int>(html.size()), nullptr, "UTF-8",
                                    HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET);
    std::size_t n = 0;
    std::function<void(xmlNodePtr)> walk = [&](xmlNodePtr node) {
        for (xmlNodePtr c = node; c; c = c->next) {
            if (c->type == XML_ELEMENT_NODE) {
                const auto* name = reinterpret_cast<const char*>(c->name);
                if ((std::string(name) == "a" || std::string(name) == "area") &&
                    xmlHasProp(c, reinterpret_cast<const xmlChar*>("href")))
                    ++n;
                if (std::string(name) != "template")
                    walk(c->children);
            }
        }
    };
    // When htmlReadMemory returns null, nothing is walked and the count stays 0.
    if (doc)
        walk(xmlDocGetRootElement(doc));
    xmlFreeDoc(doc);
    return n;
}
#endif

void compareParsers(const std::string& page, int runs)
{
    std::size_t n = 0;
    std::printf("parse and find the links (median CPU ms of %d):\n", runs);
    // n keeps the count from the last run, which is printed next to the median time.
    double ms = medianMs(runs, [&] { n = myhtmlLinks(page); });
    std::printf("  MyHTML  %6.3f ms, %zu links\n", ms, n);
#ifdef LT_BENCH_GUMBO
    ms = medianMs(runs, [&] { n = gumboLinks(page); });
    std::printf("  gumbo   %6.3f ms, %zu links\n", ms, n);
#endif
#ifdef LT_BENCH_LIBXML2
    ms = medianMs(runs, [&] { n = libxml2Links(page); });
    std::printf("  libxml2 %6.3f ms, %zu links\n", ms, n);
#endif
}

void readPage(const std::string& page, int runs)
{
    const lt::HtmlAnswer answer{"http://docs.example/man/git-config.html", "text/html", page};
    lt::DocumentLinks links;
    // links is overwritten by every run, so the link count printed is the one from the last run
    // with texts.
    const double plain = medianMs(runs, [&] { links = lt::readDocumentLinks(answer, {false, false}); });
    const double texts = medianMs(runs, [&] { links = lt::readDocumentLinks(answer, {true, false}); });
    const lt::TextCodec* codec = lt::TextCodec::named("UTF-8");
    std::string text;
    const double decode = medianMs(runs, [&] { text = codec->decode(page); });
    // Parsing runs on the decoded text, and because the HtmlDocument ends inside the lambda, its
    // destruction is timed as well.
    const double parse = medianMs(runs, [&] { lt::HtmlDocument doc(text); });
    std::printf("readDocumentLinks, %zu bytes, %zu links (median CPU ms of %d):\n", page.size(), links.links.size(),
                runs);
    std::printf("  links %.3f ms, links and texts %.3f ms; of which decoding %.3f ms, parsing %.3f ms\n", plain, texts,
                decode, parse);
}

} // namespace

int main(int argc, char** argv)
{
    const std::string page = argc > 1 ? readFile(argv[1]) : documentationPage(323);
    const int runs = argc > 2 ? std::atoi(argv[2]) : 200;
    readPage(page, runs);
    compareParsers(page, runs);

    // No part may grow faster than the page: each doubling should about
    // double the time.
    std::printf("pages of many links, read with texts (least CPU ms of 5):\n");
    double before = 0;
    // Each size is double the one before, so a printed ratio near 2 means the time grows in
    // proportion to the page; the least of 5 runs is taken rather than the median.
    for (const int count : {75000, 150000, 300000}) {
        const std::string big = bigPage(count);
        const lt::HtmlAnswer answer{"http://bbs.example/forum/list.html", "text/html; charset=utf-8", big};
        lt::DocumentLinks links;
        double least = 1e9;
        for (int r = 0; r < 5; ++r) {
            const double t0 = cpuMs();
            links = lt::readDocumentLinks(answer, {true, false});
            least = std::min(least, cpuMs() - t0);
        }
        std::printf("  %zu bytes, %zu links: %.0f ms", big.size(), links.links.size(), least);
        // before is 0 only for the first size, which has no half to compare with.
        if (before > 0)
            std::printf(" (%.2f times the half)", least / before);
        std::printf("\n");
        before = least;
    }
    return 0;
}
