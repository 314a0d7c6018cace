// --depth: a crawl of two sites on the test server, reached by name through
// --resolve, breadth first, each page once, robots.txt and a sitemap; the
// same bytes whatever --jobs and after a kill.
#include "CommandFixture.h"
#include "CommandOutput.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <csignal>
#include <gmock/gmock.h>

using namespace lt::test;
using ::testing::HasSubstr;

namespace {

class CrawlCommand : public CommandFixture {
protected:
    std::string at(const std::string& host, const std::string& path) const
    {
        return "http://" + host + ":" + std::to_string(server.port()) + path;
    }
    QStringList resolve() const
    {
        QStringList r;
        for (const char* host : {"a.example", "www.a.example", "b.example"})
            r += QStringList{"--resolve", QString::fromStdString(std::string(host) + ":" + std::to_string(server.port())
                                                                  + ":127.0.0.1")};
        return r;
    }

    void SetUp() override
    {
        CommandFixture::SetUp();
        // a.example: a ring of pages with repeats in other spellings, a
        // link to www.a.example (the same site), one to b.example (another),
        // and a page robots.txt keeps out.
        for (int n = 1; n <= 6; ++n) {
            const int next = n % 6 + 1;
            server.serveHtml("/a/" + std::to_string(n),
                             "<a href='/a/" + std::to_string(next) + "'>next</a><a href='HTTP://A.EXAMPLE:"
                                 + std::to_string(server.port()) + "/a/" + std::to_string(n) + "#top'>self</a>"
                                 "<a href='/a/secret'>secret</a><a href='" + at("www.a.example", "/w/" + std::to_string(n))
                                 + "'>www</a><a href='" + at("b.example", "/b/" + std::to_string(n)) + "'>b</a>");
            server.serveHtml("/w/" + std::to_string(n), "<a href='/a/1'>home</a>");
        }
        server.serveHtml("/a/secret", "<a href='/a/hidden'>hidden</a>");
        server.serveHtml("/a/hidden", "<p>found</p>");
        server.serve("/robots.txt", HttpTestServer::Response{200, "text/plain", "User-agent: *\nDisallow: /a/secret\n", {}});
        server.serve("/sitemap.xml", HttpTestServer::Response{200, "application/xml",
                                                               "<urlset><url><loc>" + at("a.example", "/a/4")
                                                                   + "</loc></url></urlset>", {}});
    }

    Outcome crawl(const QStringList& more, const char* render = "never")
    {
        return run(resolve() + QStringList{"--render", render, "--depth", "2", "--format", "jsonl"} + more
                   + QStringList{QString::fromStdString(at("a.example", "/a/1"))});
    }
};

} // namespace

TEST_F(CrawlCommand, ReadsEachPageOnceBreadthFirstInTheSameBytesWhateverTheJobs)
{
    const Outcome one = crawl({"--jobs", "1", "--state-dir", "s1", "--report", "r.jsonl"});
    ASSERT_EQ(one.exitCode, 0) << one.err;
    std::vector<std::string> pages;
    for (const std::string& line : splitLines(readFile(dir.file("r.jsonl")))) {
        const QJsonObject r = QJsonDocument::fromJson(QByteArray::fromStdString(line)).object();
        pages.push_back(r.value("address").toString().toStdString() + " d" + std::to_string(r.value("depth").toInt())
                        + " f" + std::to_string(r.value("from").toInt()));
    }
    // Depth, then the line that first linked, then the place on its page;
    // the self link and b.example (another site) are not followed, while
    // www.a.example is the same site, another host.
    EXPECT_EQ(pages, (std::vector<std::string>{
                         at("a.example", "/a/1") + " d0 f0", at("a.example", "/a/2") + " d1 f1",
                         at("a.example", "/a/secret") + " d1 f1", at("www.a.example", "/w/1") + " d1 f1",
                         at("a.example", "/a/3") + " d2 f2", at("www.a.example", "/w/2") + " d2 f2",
                         at("a.example", "/a/hidden") + " d2 f3", at("www.a.example", "/a/1") + " d2 f4"}));
    for (const QString& jobs : {"4", "16"}) {
        const Outcome many = crawl({"--jobs", jobs, "--state-dir", "s" + jobs});
        EXPECT_EQ(many.out, one.out) << jobs.toStdString();
    }
    // The browser reaches the names through --resolve as well.
    EXPECT_EQ(crawl({"--jobs", "4", "--state-dir", "b"}, "always").out, one.out);
    // robots.txt keeps its page out; a sitemap adds its pages to the list.
    const Outcome polite =
        crawl({"--jobs", "4", "--state-dir", "r", "--robots", "--sitemap", QString::fromStdString(at("a.example", "/sitemap.xml")), "--report", "p.jsonl"});
    EXPECT_EQ(polite.exitCode, 0) << polite.err;
    EXPECT_THAT(readFile(dir.file("p.jsonl")), HasSubstr("\"reason\":\"robots.txt disallows it\""));
    EXPECT_THAT(polite.out, Not(HasSubstr("/a/hidden")));
    EXPECT_THAT(polite.out, HasSubstr("{\"line\":2,\"page\":\"" + at("a.example", "/a/4") + "\""));
}

TEST_F(CrawlCommand, RobotsTxtJudgesEveryRedirectBeforeItIsFollowed)
{
    // Allowed addresses that redirect where robots.txt disallows, on the
    // same host and on another, and one that redirects where it allows.
    auto redirect = [&](const std::string& path, const std::string& to) {
        server.serve(path, HttpTestServer::Response{302, "text/html", "", {{"Location", to}}});
    };
    redirect("/go/here", "/a/secret");
    redirect("/go/there", at("b.example", "/a/secret"));
    redirect("/go/fine", "/a/2");
    const std::string list = dir.write("list.txt",
              at("a.example", "/go/here") + "\n" + at("a.example", "/go/there") + "\n" + at("a.example", "/go/fine") + "\n");
    for (const char* render : {"never", "always"}) {
        const Outcome r = run(resolve() + QStringList{"--robots", "--render", render, "--state-dir", render, "--report",
                                                      QString(render) + ".jsonl", QString::fromStdString(list)});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_THAT(r.out, HasSubstr(at("a.example", "/a/3") + "\n")) << render;
        EXPECT_THAT(r.out, Not(HasSubstr("/a/hidden"))) << render;
        const std::string report = readFile(dir.file(std::string(render) + ".jsonl"));
        for (const std::string& where : {at("a.example", "/a/secret"), at("b.example", "/a/secret")})
            EXPECT_THAT(report, HasSubstr("\"reason\":\"robots.txt disallows " + where + ", where it redirects\""))
                << render;
        // The engine may ask before it is told not to; curl never does.
        if (std::string(render) == "never")
            EXPECT_EQ(server.requestCount("/a/secret"), 0);
    }
}

// RFC 9309: a robots.txt that answers a server error, or does not arrive
// whole within --timeout, disallows its site, and the reason says which;
// a huge one is read as far as its first 512 KiB.
TEST_F(CrawlCommand, ARobotsTxtThatCannotBeHadDisallowsItsSiteAndSaysWhy)
{
    server.serve("/robots.txt", [](const HttpTestServer::Request& q) {
        HttpTestServer::Response r{200, "text/plain", "User-agent: *\nDisallow: /w/1\n", {}};
        if (q.header("Host").starts_with("a.example"))
            r.status = 500;
        else if (q.header("Host").starts_with("b.example"))
            r.neverEnds = true;
        else
            for (int i = 0; i < 40 * 1024; ++i)
                r.body += std::string(1023, '#') + "\n";
        return r;
    });
    server.serveHtml("/b/1", "<a href='/b/x'>x</a>");
    const std::string list =
        dir.write("list.txt", at("a.example", "/a/2") + "\n" + at("b.example", "/b/1") + "\n"
                                  + at("www.a.example", "/w/1") + "\n" + at("www.a.example", "/w/2") + "\n");
    // Read first for their sitemaps, then known to --robots.
    const Outcome r = run(resolve() + QStringList{"--robots", "--sitemap", "robots", "--render", "never", "--timeout",
                                                  "2", "--report", "r.jsonl", QString::fromStdString(list)});
    EXPECT_EQ(server.requestCount("/robots.txt"), 3);
    // Lines skipped for a robots.txt that could not be had.
    EXPECT_EQ(r.exitCode, 3) << r.err;
    EXPECT_EQ(r.out, links({at("www.a.example", "/a/1")}));
    const std::vector<std::string> report = splitLines(readFile(dir.file("r.jsonl")));
    ASSERT_EQ(report.size(), 4u);
    EXPECT_THAT(report[0], HasSubstr("\"reason\":\"robots.txt answered HTTP 500: the site counts as disallowed\""));
    EXPECT_THAT(report[1], HasSubstr("\"reason\":\"robots.txt did not arrive within 2 s: the site counts as disallowed\""));
    EXPECT_THAT(report[2], HasSubstr("\"reason\":\"robots.txt disallows it\""));
    EXPECT_THAT(report[3], HasSubstr("\"outcome\":\"read\""));
    for (const char* host : {"a.example", "b.example"})
        EXPECT_THAT(r.err, HasSubstr("linktrawl: " + at(host, "") + ": robots.txt ")) << host;
    EXPECT_EQ(server.requestCount("/a/2") + server.requestCount("/b/1") + server.requestCount("/w/1"), 0);
}

TEST_F(CrawlCommand, AKilledCrawlContinuedWritesTheUninterruptedOutput)
{
    const Outcome whole = crawl({"--state-dir", "w"});
    ASSERT_EQ(whole.exitCode, 0) << whole.err;
    // The same pages, slow now: the kill finds some in flight.
    for (int n = 1; n <= 6; ++n)
        server.serveInTurn("/w/" + std::to_string(n), {HttpTestServer::Response{
                                                            200, "text/html", "<a href='/a/1'>home</a>", {}, false, false, 400}});
    QProcess p;
    start(p, resolve() + QStringList{"--render", "never", "--depth", "2", "--format", "jsonl", "--checkpoint", "1",
                                     "--jobs", "1", "--state-dir", "k", "-o", "out.jsonl",
                                     QString::fromStdString(at("a.example", "/a/1"))});
    ASSERT_TRUE(QTest::qWaitFor([&] { return readFile(dir.file("out.jsonl")).size() > 0; }, 20000));
    QTest::qWait(1100); // a checkpoint
    if (p.processId() > 0)
        ::kill(static_cast<pid_t>(p.processId()), SIGKILL);
    finish(p);
    // As --help shows it: the crawl and its format are the saved search's.
    const Outcome rest = run(resolve() + QStringList{"--state-dir", "k", "-o", "out.jsonl", "--continue"});
    EXPECT_EQ(rest.exitCode, 0) << rest.err;
    EXPECT_EQ(readFile(dir.file("out.jsonl")), whole.out);
}
