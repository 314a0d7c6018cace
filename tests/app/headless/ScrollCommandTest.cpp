// linktrawl --scroll and --click end to end on the real engine: lists that
// grow as they are scrolled or pressed, a list that shows only the rows in
// view, an endless feed, and a page that does not grow.
#include "CommandFixture.h"
#include "CommandOutput.h"

#include <gtest/gtest.h>

using namespace lt::test;

namespace {

// Appends links to #list, each a block the height of a forum's topic row;
// the scripts of the test pages share it.
const std::string kAddRows = "function addRows(hrefs) { var list = document.getElementById('list');"
                             " hrefs.forEach(function (h) { var a = document.createElement('a'); a.href = h;"
                             " a.textContent = 'Topic ' + h; a.style.display = 'block'; a.style.height = '50px';"
                             " list.appendChild(a); }); }";

// The paths prefix1 .. prefixN, from first to last.
std::vector<std::string> numbered(const std::string& prefix, int first, int last)
{
    std::vector<std::string> paths;
    for (int i = first; i <= last; ++i)
        paths.push_back(prefix + std::to_string(i));
    return paths;
}

// Builds a JSON array of the given strings, quoting each but not escaping it, so items are plain
// paths. For example {"/a", "/b"} gives ["/a","/b"].
std::string jsonArray(const std::vector<std::string>& items)
{
    std::string s = "[";
    for (const std::string& i : items)
        s += (s.size() > 1 ? ",\"" : "\"") + i + "\"";
    return s + "]";
}

// Adds helpers over CommandFixture's test server, scratch folder and run() for building scrolling
// pages and the text output expected of them.
class ScrollCommand : public CommandFixture {
protected:
    // The text output expected for the given paths: each path's absolute address on the test
    // server, one per line, in the order given.
    std::string linksOf(const std::vector<std::string>& paths) const
    {
        std::string s;
        for (const std::string& p : paths)
            s += server.url(p) + "\n";
        return s;
    }

    // A forum's topic list: batch rows at first, and a batch more from
    // /more?page=N each time the sentinel below the list comes into view,
    // up to `pages` times; the server answers after `latencyMs`.
    void serveInfiniteList(const std::string& path, int batch, int pages, int latencyMs)
    {
        // Serves each further batch as a JSON array of paths. Numbering goes on from the first
        // batch of 1..batch, so page N gives rows N*batch+1 .. (N+1)*batch. For example, with
        // batch 20, page 1 gives /topic/21 .. /topic/40.
        server.serve("/more", [batch, latencyMs](const HttpTestServer::Request& request) {
            // The page number is whatever follows the first '=' in the request target, so the
            // target must carry "?page=N".
            const int page = std::stoi(request.target.substr(request.target.find('=') + 1));
            HttpTestServer::Response r;
            r.contentType = "application/json";
            r.body = jsonArray(numbered("/topic/", page * batch + 1, (page + 1) * batch));
            // Every batch comes only after this delay, so a scroller that stops when the page does
            // not grow at once would miss later batches.
            r.delayMs = latencyMs;
            return r;
        });
        // The page script adds the first batch itself. The observer asks for one batch at a time
        // while the sentinel is in view: the loading flag holds off a second fetch until rows
        // arrive, and page stops it after `pages` fetches.
        server.serveHtml(path, "<a href='/home'>Home</a><div id='list'></div><div id='sentinel' style='height:1px'>"
                               "</div><script>" + kAddRows + "addRows(" + jsonArray(numbered("/topic/", 1, batch)) +
                                   "); var page = 0, loading = false;"
                                   "new IntersectionObserver(function (seen) {"
                                   " if (!seen[0].isIntersecting || loading || page >= " + std::to_string(pages) +
                                   ") return; loading = true; ++page;"
                                   " fetch('/more?page=' + page).then(function (r) { return r.json(); })"
                                   " .then(function (hrefs) { addRows(hrefs); loading = false; });"
                                   "}).observe(document.getElementById('sentinel'));</script>");
    }
};

} // namespace

TEST_F(ScrollCommand, AnInfiniteListIsScrolledUntilItStopsGrowingAndEveryLinkReadInOrder)
{
    // 20 rows at first and 5 batches of 20 after them, each 300 ms late, make 120 topics in all.
    serveInfiniteList("/board.html", 20, 5, 300);
    dir.write("list.txt", server.url("/board.html") + "\n");

    Outcome r = run({"--jobs", "2", "--timeout", "120", "--scroll", "list.txt"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // /home stands before #list in the document, so it is read before every topic.
    std::vector<std::string> expected{"/home"};
    for (const std::string& p : numbered("/topic/", 1, 120))
        expected.push_back(p);
    EXPECT_EQ(r.out, linksOf(expected));
    // Fetches of pages 1..6 add up to exactly 5: pages 1..5 were each asked for once, and page 6,
    // which the script never asks for, was never asked for.
    int asked = 0;
    for (int page = 1; page <= 6; ++page)
        asked += server.requestCount("/more?page=" + std::to_string(page));
    EXPECT_EQ(asked, 5);
    EXPECT_EQ(r.err, "");
}

// Each press fetches 25 posts 200 ms later; after the third the button is removed, leaving posts
// 1..100.
TEST_F(ScrollCommand, ALoadMoreButtonIsPressedWhileItIsThereAndBringsLinks)
{
    server.serve("/posts", [](const HttpTestServer::Request& request) {
        const int press = std::stoi(request.target.substr(request.target.find('=') + 1));
        HttpTestServer::Response r;
        r.contentType = "application/json";
        // Press N gives posts N*25+1 .. (N+1)*25; for example press 1 gives /post/26 .. /post/50.
        r.body = jsonArray(numbered("/post/", press * 25 + 1, (press + 1) * 25));
        r.delayMs = 200;
        return r;
    });
    // The button is disabled while its fetch is pending and taken out of the page once presses
    // reaches 3, so the selector stops matching after three presses.
    server.serveHtml("/thread.html",
                     "<div id='list'></div><button class='more'>Load more</button><a href='/reply'>Reply</a>"
                     "<script>" + kAddRows + "addRows(" + jsonArray(numbered("/post/", 1, 25)) + ");"
                     "var presses = 0, more = document.querySelector('button.more');"
                     "more.addEventListener('click', function () {"
                     " more.disabled = true;"
                     " fetch('/posts?press=' + (++presses)).then(function (r) { return r.json(); })"
                     " .then(function (hrefs) { addRows(hrefs); more.disabled = false;"
                     " if (presses >= 3) more.remove(); });"
                     "});</script>");
    dir.write("list.txt", server.url("/thread.html") + "\n");

    Outcome r = run({"--jobs", "2", "--timeout", "120", "--click", "button.more", "list.txt"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // /reply follows the first 25 posts, although posts 26..100 come before it in the document
    // once added: links that appear after the first read are put after those read already.
    std::vector<std::string> expected = numbered("/post/", 1, 25);
    expected.push_back("/reply");
    for (const std::string& p : numbered("/post/", 26, 100))
        expected.push_back(p);
    EXPECT_EQ(r.out, linksOf(expected));
    // Each of the three presses reached the server exactly once and no fourth was made: pressing
    // ends once button.more is gone.
    for (int press = 1; press <= 3; ++press)
        EXPECT_EQ(server.requestCount("/posts?press=" + std::to_string(press)), 1) << press;
    EXPECT_EQ(server.requestCount("/posts?press=4"), 0);
}

// In render, first = max(0, floor(scrollTop/40) - 5) and last = min(299, first + 19), so at most
// 20 rows are in the document. For example, scrollTop 800 gives rows 15..34. Only a render that
// ever held more than 25 rows adds /too-many, and the expected output leaves it out.
TEST_F(ScrollCommand, AVirtualizedListInABoxOfItsOwnGivesEveryRowOnceInRowOrder)
{
    // 300 rows of 40 pixels in a box 400 high; only the rows in view and
    // five on either side are in the document. A page that ever held more
    // than 25 rows would show a link saying so.
    server.serveHtml(
        "/virtual.html",
        "<a href='/top'>Top</a><div id='box' style='height:400px;overflow-y:auto'>"
        "<div id='rows' style='height:12000px;position:relative'></div></div><script>"
        "var box = document.getElementById('box'), rows = document.getElementById('rows');"
        "function render() {"
        " var first = Math.max(0, Math.floor(box.scrollTop / 40) - 5), last = Math.min(299, first + 19);"
        " rows.textContent = '';"
        " for (var i = first; i <= last; ++i) {"
        "  var a = document.createElement('a'); a.href = '/row/' + i; a.textContent = 'Row ' + i;"
        "  a.style.position = 'absolute'; a.style.top = (i * 40) + 'px'; rows.appendChild(a); }"
        " if (rows.getElementsByTagName('a').length > 25) {"
        "  var x = document.createElement('a'); x.href = '/too-many'; document.body.appendChild(x); } }"
        "box.addEventListener('scroll', render); render();</script>");
    dir.write("list.txt", server.url("/virtual.html") + "\n");

    Outcome r = run({"--jobs", "2", "--timeout", "120", "--scroll", "list.txt"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::vector<std::string> expected{"/top"};
    // All 300 rows, each once and in row order, though no single view ever held more than 20 of
    // them.
    for (const std::string& p : numbered("/row/", 0, 299))
        expected.push_back(p);
    EXPECT_EQ(r.out, linksOf(expected));
}

// 200 rows of 40 px make the 8000 px document; each render keeps a window of 30 rows starting 5
// rows above the top of the view.
TEST_F(ScrollCommand, AVirtualizedListOfTheDocumentItselfGivesEveryRowOnceInRowOrder)
{
    // The document scrolls; only the rows in its window and five on either
    // side are in it.
    server.serveHtml(
        "/window.html",
        "<body style='margin:0'><div id='rows' style='height:8000px;position:relative'></div><script>"
        "var rows = document.getElementById('rows');"
        "function render() {"
        " var first = Math.max(0, Math.floor(scrollY / 40) - 5), last = Math.min(199, first + 29);"
        " rows.textContent = '';"
        " for (var i = first; i <= last; ++i) {"
        "  var a = document.createElement('a'); a.href = '/row/' + i; a.textContent = 'Row ' + i;"
        "  a.style.position = 'absolute'; a.style.top = (i * 40) + 'px'; rows.appendChild(a); } }"
        "addEventListener('scroll', render); render();</script></body>");
    dir.write("list.txt", server.url("/window.html") + "\n");

    Outcome r = run({"--jobs", "1", "--timeout", "120", "--scroll", "list.txt"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The page has no link outside the rows, so the output is rows 0..199 alone.
    EXPECT_EQ(r.out, linksOf(numbered("/row/", 0, 199)));
}

// The frame adds 20 rows at once and 20 more each time its sentinel is seen while n < 80, so it
// holds 80 rows after three further batches; the outer page only gives /main.
TEST_F(ScrollCommand, WithDeepAFrameOfThePagesOriginIsScrolledAndItsRowsKeptWithTheirTexts)
{
    // The frame's own document scrolls; three batches come as its sentinel
    // comes into view.
    server.serveHtml("/frame-list.html",
                     "<div id='list'></div><div id='sentinel' style='height:1px'></div><script>" + kAddRows +
                         "var n = 0; function batch() { var h = []; for (var i = 0; i < 20; ++i)"
                         " h.push('/in-frame/' + (++n)); addRows(h); } batch();"
                         "new IntersectionObserver(function (seen) { if (seen[0].isIntersecting && n < 80) batch(); })"
                         ".observe(document.getElementById('sentinel'));</script>");
    server.serveHtml("/framed.html", "<a href='/main'>Main</a>"
                                     "<iframe src='/frame-list.html' style='width:600px;height:400px'></iframe>");
    dir.write("list.txt", server.url("/framed.html") + "\n");

    Outcome r = run({"--jobs", "1", "--timeout", "120", "--scroll", "--deep", "--format", "csv", "list.txt"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto rows = parseCsv(r.out);
    // 82 rows: one ahead of the links, /main, then the 80 frame rows, checked by index below.
    ASSERT_EQ(rows.size(), 82u);
    EXPECT_EQ(rows[1][2], server.url("/main"));
    for (int i = 1; i <= 80; ++i) {
        const auto& row = rows[static_cast<std::size_t>(i + 1)];
        EXPECT_EQ(row[2], server.url("/in-frame/" + std::to_string(i)));
        // Column 3 keeps each row's text as kAddRows set it, "Topic " and the path.
        EXPECT_EQ(row[3], "Topic /in-frame/" + std::to_string(i));
    }
    // Without --deep the frame's links are not the page's.
    EXPECT_EQ(outputOf({"--jobs", "1", "--timeout", "120", "--scroll", "list.txt"}), links({"/main"}));
}

// Ten rows of 40 px are in view at a time, and earlier rows are removed from the document as the
// box scrolls. The texts are written with two spaces, "Row  i", and expected with one.
TEST_F(ScrollCommand, TheRowsAVirtualizedListRemovedKeepTheirTexts)
{
    server.serveHtml(
        "/virtual.html",
        "<div id='box' style='height:400px;overflow-y:auto'>"
        "<div id='rows' style='height:4000px;position:relative'></div></div><script>"
        "var box = document.getElementById('box'), rows = document.getElementById('rows');"
        "function render() {"
        " var first = Math.floor(box.scrollTop / 40), last = Math.min(99, first + 9);"
        " rows.textContent = '';"
        " for (var i = first; i <= last; ++i) {"
        "  var a = document.createElement('a'); a.href = '/row/' + i; a.textContent = 'Row  ' + i;"
        "  a.style.position = 'absolute'; a.style.top = (i * 40) + 'px'; rows.appendChild(a); } }"
        "box.addEventListener('scroll', render); render();</script>");
    dir.write("list.txt", server.url("/virtual.html") + "\n");

    Outcome r = run({"--jobs", "1", "--timeout", "120", "--scroll", "--format", "jsonl", "list.txt"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::vector<std::string> lines = splitLines(r.out);
    // One JSONL record a row and nothing else, since the page has no other link.
    ASSERT_EQ(lines.size(), 100u);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(lines[static_cast<std::size_t>(i)],
                  "{\"line\":1,\"page\":\"" + server.url("/virtual.html") + "\",\"link\":\"" +
                      server.url("/row/" + std::to_string(i)) + "\",\"text\":\"Row " + std::to_string(i) + "\"}");
}

// The feed adds 20 rows each time its sentinel is seen, without end, so only the bound on
// scrolling rounds ends it.
TEST_F(ScrollCommand, AnEndlessFeedStopsAtTheMostRoundsAndTheRunGoesOn)
{
    // Every time the sentinel comes into view, twenty rows more, for ever.
    server.serveHtml("/feed.html",
                     "<div id='list'></div><div id='sentinel' style='height:1px'></div><script>" + kAddRows +
                         "var n = 0; function batch() { var h = []; for (var i = 0; i < 20; ++i)"
                         " h.push('/feed/' + (++n)); addRows(h); } batch();"
                         "new IntersectionObserver(function (seen) { if (seen[0].isIntersecting) batch(); })"
                         ".observe(document.getElementById('sentinel'));</script>");
    server.serveHtml("/after.html", "<a href='/after'>After</a>");
    dir.write("list.txt", server.url("/feed.html") + "\n" + server.url("/after.html") + "\n");

    // A timeout far beyond the run: the rounds' bound ends the feed.
    QProcess p;
    // --scroll-max 3 bounds the rounds, and --report writes one record for each list line.
    start(p, {"--jobs", "2", "--timeout", "600", "--scroll", "--scroll-max", "3", "--report", "report.jsonl",
              "list.txt"});
    Outcome r = finish(p, 180000);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The report says where the feed was cut short; the page that did not
    // grow was not.
    const std::vector<std::string> report = splitLines(readFile(dir.file("report.jsonl")));
    // The first record is the feed's, read but marked as cut at the bound; the second, for
    // /after.html, says nothing of scrolling.
    ASSERT_EQ(report.size(), 2u);
    EXPECT_NE(report[0].find("\"outcome\":\"read\""), std::string::npos) << report[0];
    EXPECT_NE(report[0].find(",\"scroll\":\"bound\","), std::string::npos) << report[0];
    EXPECT_EQ(report[1].find("scroll"), std::string::npos) << report[1];
    const std::vector<std::string> lines = splitLines(r.out);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines.back(), server.url("/after"));
    // Every output line but the last, which is /after, comes from the feed.
    const int feed = static_cast<int>(lines.size()) - 1;
    // At most one batch a round, each of them in order.
    EXPECT_GE(feed, 40);
    EXPECT_LE(feed, 80);
    for (int i = 0; i < feed; ++i)
        EXPECT_EQ(lines[static_cast<std::size_t>(i)], server.url("/feed/" + std::to_string(i + 1)));
    EXPECT_EQ(r.err, "");
}

// Here --scroll-max 10000 leaves the 3 s timeout to end the feed, and the run still ends with
// status 0 and writes nothing to stderr.
TEST_F(ScrollCommand, AnEndlessFeedStopsAtItsTimeoutWithoutAFailure)
{
    server.serveHtml("/feed.html",
                     "<div id='list'></div><div id='sentinel' style='height:1px'></div><script>" + kAddRows +
                         "var n = 0; function batch() { var h = []; for (var i = 0; i < 20; ++i)"
                         " h.push('/feed/' + (++n)); addRows(h); } batch();"
                         "new IntersectionObserver(function (seen) { if (seen[0].isIntersecting) batch(); })"
                         ".observe(document.getElementById('sentinel'));</script>");
    server.serveHtml("/after.html", "<a href='/after'>After</a>");
    dir.write("list.txt", server.url("/feed.html") + "\n" + server.url("/after.html") + "\n");

    Outcome r = run({"--jobs", "1", "--timeout", "3", "--scroll", "--scroll-max", "10000", "list.txt"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::vector<std::string> lines = splitLines(r.out);
    // At least the first 20 feed rows and /after.
    ASSERT_GE(lines.size(), 21u);
    EXPECT_EQ(lines.back(), server.url("/after"));
    // Every line but the last is a feed row, in order from /feed/1 on.
    for (std::size_t i = 0; i + 1 < lines.size(); ++i)
        EXPECT_EQ(lines[i], server.url("/feed/" + std::to_string(i + 1)));
    EXPECT_EQ(r.err, "");
}

TEST_F(ScrollCommand, APageThatDoesNotGrowGivesTheSameOutputWithScrolling)
{
    // Sixty 40 px rows, each with a second link to /t/(i % 7), which repeats /t/0 .. /t/6; with a
    // fragment link and a link to another host, the page tests that scrolling leaves the output of
    // an unchanged page as it was.
    std::string rows;
    for (int i = 1; i <= 60; ++i)
        rows += "<p style='height:40px'><a href='/t/" + std::to_string(i) + "'>Topic " + std::to_string(i) + "</a>"
            "<a href='/t/" + std::to_string(i % 7) + "'>again</a></p>";
    server.serveHtml("/plain.html", "<a href='/home'>Home</a><a href='#top'>Top</a>" + rows +
                                        "<a href='http://elsewhere.example/x'>away</a>");
    server.serveHtml("/short.html", "<a href='/one'>One</a><a href='/two'>Two</a>");
    dir.write("list.txt", server.url("/plain.html") + "\n" + server.url("/short.html") + "\n");

    for (const char* format : {"text", "jsonl"}) {
        const std::string plain = outputOf({"--jobs", "2", "--format", format, "list.txt"});
        const std::string scrolled = outputOf({"--jobs", "2", "--format", format, "--scroll", "list.txt"});
        EXPECT_EQ(scrolled, plain) << format;
        EXPECT_NE(plain, "");
    }
    // A --click selector that matches nothing leaves the output as with no scrolling at all.
    EXPECT_EQ(outputOf({"--jobs", "1", "--scroll", "--click", "button.none", "list.txt"}),
              outputOf({"--jobs", "1", "list.txt"}));
}
