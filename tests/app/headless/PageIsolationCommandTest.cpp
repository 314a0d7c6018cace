// linktrawl --jobs on pages that would hold or stop other pages if they
// shared the browser's connections or renderers: open requests to their own
// server, scripts that hang at any moment, pages that take all the memory,
// pages that move on by themselves or show no document; and cookies on a
// state folder used before.
#include "CommandFixture.h"
#include "CommandOutput.h"

#include <QFile>
#include <gmock/gmock.h>
#include <string>
#include <vector>

using namespace lt::test;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

namespace {

// An answer that never comes.
HttpTestServer::Response never()
{
    HttpTestServer::Response r;
    r.neverAnswers = true;
    return r;
}

std::string script(const std::string& code)
{
    return "<script>" + code + "</script>";
}

class PageIsolation : public CommandFixture {
protected:
    // An ordinary page: a link in its HTML, and one its script adds from
    // data the server answers after dataMs.
    std::string ordinary(int n, int dataMs = 200)
    {
        const std::string data = "/data/" + std::to_string(n);
        HttpTestServer::Response answer;
        answer.contentType = "application/json";
        answer.body = "[\"/fetched/" + std::to_string(n) + "\"]";
        answer.delayMs = dataMs;
        server.serve(data, answer);
        const std::string path = "/page/" + std::to_string(n) + ".html";
        server.serveHtml(path, "<a href='/html/" + std::to_string(n) + "'>h</a>"
                                   + script("fetch('" + data + "').then(function (r) { return r.json(); })"
                                            ".then(function (l) { l.forEach(function (h) {"
                                            " var a = document.createElement('a'); a.href = h; a.textContent = h;"
                                            " document.body.appendChild(a); }); });"));
        return path;
    }
    std::string linksOf(int n) const
    {
        return links({"/html/" + std::to_string(n), "/fetched/" + std::to_string(n)});
    }

    // A page with one link and the script given.
    std::string withScript(const std::string& name, const std::string& code)
    {
        const std::string path = "/" + name + ".html";
        server.serveHtml(path, "<a href='/" + name + "/link'>x</a>" + script(code));
        return path;
    }

    void list(const std::vector<std::string>& paths)
    {
        std::string text;
        for (const std::string& p : paths)
            text += (p.rfind("http", 0) == 0 ? p : server.url(p)) + "\n";
        dir.write("list.txt", text);
    }

    // Lines of standard error that name a line of the list.
    static std::vector<std::string> reported(const std::string& err)
    {
        std::vector<std::string> out;
        std::size_t from = 0;
        for (std::size_t at; (at = err.find("linktrawl: line ", from)) != std::string::npos; from = at + 1)
            out.push_back(err.substr(at, err.find('\n', at) - at));
        return out;
    }
};

TEST_F(PageIsolation, APagesOpenRequestsToItsServerHoldNoOtherPage)
{
    // Each of these keeps eight requests open to the server the other pages
    // load from: with the browser's six connections to a server shared,
    // the pages after them would wait for their documents and data until
    // the timeout (300 s here, far past the test's wait).
    server.serve("/poll", never());
    server.serve("/events", [](const HttpTestServer::Request&) {
        HttpTestServer::Response r;
        r.contentType = "text/event-stream";
        r.body = "data: hello\n\n";
        r.neverEnds = true;
        return r;
    });
    const std::string polls = withScript(
        "polls", "for (var i = 0; i < 8; ++i) fetch('/poll?n=' + i).then(function () {}, function () {});");
    const std::string streams =
        withScript("streams", "for (var i = 0; i < 8; ++i) new EventSource('/events?n=' + i);");
    list({polls, streams, ordinary(1), ordinary(2), ordinary(3), ordinary(4), ordinary(5), ordinary(6)});

    QProcess p;
    start(p, {"--jobs", "4", "--timeout", "300", "list.txt"});
    Outcome r = finish(p, 150000);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, links({"/polls/link", "/streams/link"}) + linksOf(1) + linksOf(2) + linksOf(3) + linksOf(4)
                         + linksOf(5) + linksOf(6));
    EXPECT_EQ(r.err, "");
    // The polling page held all six connections of its own to the server.
    for (int n = 0; n < 6; ++n)
        EXPECT_EQ(server.requestCount("/poll?n=" + std::to_string(n)), 1) << n;
}

// Scripts that never return, whenever they start: at once, 50 ms after the
// document is parsed, or only as the page is left once it was read. Each
// is the page's own: its line alone is reported, the lines sharing the run
// with it are read, and the run ends.
class HungPages : public PageIsolation, public ::testing::WithParamInterface<int> {};

TEST_P(HungPages, OnlyTheHungPageIsReportedAndTheRunEnds)
{
    const std::string atOnce = withScript("at-once", "for (;;) {}");
    const std::string afterParse = withScript(
        "after-parse", "document.addEventListener('DOMContentLoaded', function () {"
                       " setTimeout(function () { for (;;) {} }, 50); });");
    const std::string afterParseToo = withScript(
        "after-parse-too", "document.addEventListener('DOMContentLoaded', function () {"
                           " setTimeout(function () { while (true) {} }, 50); });");
    const std::string whenLeft = withScript("when-left", "addEventListener('pagehide', function () { for (;;) {} });");
    // Two hung pages next to each other, and as many hung pages as slots
    // at the start with --jobs 2.
    list({atOnce, afterParse, ordinary(1), afterParseToo, whenLeft, ordinary(2), atOnce, ordinary(3)});

    const QString jobs = QString::number(GetParam());
    QProcess p;
    start(p, {"--jobs", jobs, "--timeout", "3", "list.txt"});
    Outcome r = finish(p, 150000);
    EXPECT_EQ(r.exitCode, 3) << r.err;
    EXPECT_EQ(r.out, linksOf(1) + links({"/when-left/link"}) + linksOf(2) + linksOf(3));
    const std::vector<std::string> named = reported(r.err);
    ASSERT_EQ(named.size(), 4u) << r.err;
    EXPECT_THAT(named[0], StartsWith("linktrawl: line 1 (" + server.url(atOnce) + "): the page did not answer"));
    EXPECT_THAT(named[1], StartsWith("linktrawl: line 2 (" + server.url(afterParse) + "): the page did not answer"));
    EXPECT_THAT(named[2], StartsWith("linktrawl: line 4 (" + server.url(afterParseToo) + "): the page did not answer"));
    EXPECT_THAT(named[3], StartsWith("linktrawl: line 7 (" + server.url(atOnce) + "): the page did not answer"));
}

INSTANTIATE_TEST_SUITE_P(Jobs, HungPages, ::testing::Values(1, 2, 8));

TEST_F(PageIsolation, PagesThatMoveOnOrShowNoDocumentOfTheirOwnHoldNoLine)
{
    server.serveHtml("/refresh.html", "<meta http-equiv='refresh' content='1'><a href='/refresh/link'>r</a>");
    server.serveHtml("/reload.html", "<a href='/reload/link'>r</a>"
                                         + script("setTimeout(function () { location.reload(); }, 1000);"));
    HttpTestServer::Response empty;
    empty.status = 204;
    server.serve("/204", empty);
    HttpTestServer::Response download;
    download.contentType = "application/octet-stream";
    download.headers = {{"Content-Disposition", "attachment; filename=\"list.zip\""}};
    download.body = std::string(4096, 'z');
    server.serve("/download", download);
    HttpTestServer::Response pdf;
    pdf.contentType = "application/pdf";
    pdf.body = "%PDF-1.4\n%%EOF\n";
    server.serve("/file.pdf", pdf);
    list({ordinary(1), "/refresh.html", "/204", ordinary(2), "/download", "/reload.html", "/file.pdf", ordinary(3)});

    for (const char* jobs : {"1", "3"}) {
        SCOPED_TRACE(jobs);
        QProcess p;
        start(p, {"--jobs", jobs, "--timeout", "20", "--state-dir", QString("state-") + jobs, "list.txt"});
        Outcome r = finish(p, 150000);
        // What showed no page of its own is no page read.
        EXPECT_EQ(r.exitCode, 3) << r.err;
        EXPECT_EQ(r.out, linksOf(1) + links({"/refresh/link"}) + linksOf(2) + links({"/reload/link"}) + linksOf(3));
        std::string err;
        for (const auto& [line, path] : {std::pair{3, "/204"}, {5, "/download"}, {7, "/file.pdf"}})
            err += "linktrawl: line " + std::to_string(line) + " (" + server.url(path)
                + "): it showed no page of its own (a download, or an answer without content)\n";
        EXPECT_EQ(r.err, err);
    }
}

TEST_F(PageIsolation, APageThatTakesAllTheMemoryItCanIsEndedAndTheEngineSaysNothing)
{
    // Kept arrays grow the scripts' heap until V8 gives up.
    const std::string heap = withScript(
        "heap", "var keep = []; document.addEventListener('DOMContentLoaded', function () {"
                " setTimeout(function () { for (;;) keep.push(new Array(100000).fill(Math.random())); }, 10); });");
    // Kept elements grow the renderer outside the scripts' heap, until the
    // pool ends it; its links keep changing, so it is not read before.
    server.serveHtml("/elements-held.html",
                     "<a href='/elements-held/link'>x</a>"
                         + script("var keep = []; function grow() { for (var i = 0; i < 20000; ++i) {"
                                  " var d = document.createElement('div'); d.textContent = 'x'.repeat(200) + i;"
                                  " keep.push(d); } var a = document.createElement('a'); a.href = '/more' + Date.now();"
                                  " document.body.appendChild(a); setTimeout(grow, 0); }"
                                  " document.addEventListener('DOMContentLoaded', function () { grow(); });"));
    list({ordinary(1), heap, ordinary(2), "/elements-held.html", ordinary(3)});

    QProcess p;
    start(p, {"--jobs", "2", "--timeout", "60", "--max-page-memory", "256", "list.txt"});
    Outcome r = finish(p, 150000);
    EXPECT_EQ(r.exitCode, 3) << r.err;
    EXPECT_EQ(r.out, linksOf(1) + linksOf(2) + linksOf(3));
    const std::vector<std::string> named = reported(r.err);
    ASSERT_EQ(named.size(), 2u) << r.err;
    EXPECT_THAT(named[0], HasSubstr("line 2 (" + server.url(heap) + "): the page took more memory than a page may "
                                                                   "have (256 MiB"));
    EXPECT_THAT(named[1], HasSubstr("line 4 (" + server.url("/elements-held.html") + "): the page took more memory"));
    // Only the command's own words: V8's report of a full heap stays off.
    for (const std::string& line : splitLines(r.err))
        EXPECT_THAT(line, StartsWith("linktrawl: "));
}

// A folder whose engine data a run has used before: the cookies of the
// file still reach the first page, in both searches.
TEST_F(PageIsolation, CookiesReachTheFirstPageOnAStateFolderUsedBefore)
{
    server.serve("/members.html", [](const HttpTestServer::Request& request) {
        HttpTestServer::Response r;
        r.body = request.header("Cookie").find("session=s3cr3t") != std::string::npos
            ? "<a href='/members/list'>m</a>"
            : "<a href='/login'>l</a>";
        return r;
    });
    list({"/members.html", ordinary(1)});
    dir.write("cookies.txt", "127.0.0.1\tFALSE\t/\tFALSE\t0\tsession\ts3cr3t\n");
    for (const QStringList& search : {QStringList{"--jobs", "2"}, QStringList{"--interval", "1"}}) {
        SCOPED_TRACE(search.join(' ').toStdString());
        const QString state = "state" + search.join("");
        // The first run leaves the folder's cache and profile behind.
        EXPECT_EQ(outputOf(search + QStringList{"--state-dir", state, "list.txt"}),
                  links({"/login"}) + linksOf(1));
        EXPECT_EQ(outputOf(search + QStringList{"--state-dir", state, "--cookies", "cookies.txt", "list.txt"}),
                  links({"/members/list"}) + linksOf(1));
    }
}

// Pages that set cookies by header and by script, one after another in any
// slot: each is read as if alone, with the cookies of --cookies and those
// its own load sets on the way (a redirect's), whatever --jobs and mode.
TEST_F(PageIsolation, EveryPageIsReadAsIfAloneWhateverTheJobsAndMode)
{
    browserReading = false;
    // Each shows which cookies came (the hop's only on the landing page),
    // then sets one by header and one by script.
    server.serve("/page.html", [](const HttpTestServer::Request& request) {
        const auto has = [&](const std::string& name) {
            return "<a href='/" + name + (request.header("Cookie").find(name + "=") == std::string::npos ? "-no'" : "-has'")
                + ">x</a>";
        };
        HttpTestServer::Response r;
        r.headers = {{"Set-Cookie", "hdr=1; Path=/"}};
        r.body = has("hdr") + has("session") + has("hop")
            + script("var a = document.createElement('a'); a.href = '/js-' + (/js=/.test(document.cookie) ? 'has' : 'no');"
                     " document.body.appendChild(a); document.cookie = 'js=1'; localStorage.setItem('seen', '1');");
        return r;
    });
    server.serve("/hop.html", HttpTestServer::Response{302, "", "", {{"Location", "/page.html?hop"},
                                                                     {"Set-Cookie", "hop=1; Path=/"}}});
    std::vector<std::string> paths(11, "/page.html?");
    for (std::size_t n = 0; n < paths.size(); ++n)
        paths[n] += std::to_string(n);
    paths[5] = "/hop.html";
    list(paths);
    dir.write("cookies.txt", "127.0.0.1\tFALSE\t/\tFALSE\t0\tsession\ts1\n");
    for (const std::string mode : {"always", "never", "auto"}) {
        std::string expected;
        for (const std::string& path : paths)
            expected += links({"/hdr-no", "/session-has", path == "/hop.html" ? "/hop-has" : "/hop-no"})
                + (mode == "never" ? "" : links({"/js-no"}));
        for (const char* jobs : {"1", "2", "4", "8"})
            EXPECT_EQ(outputOf({"--render", QString::fromStdString(mode), "--jobs", jobs, "--cookies", "cookies.txt",
                                "list.txt"}),
                      expected)
                << mode << " -j " << jobs;
    }
}

} // namespace
