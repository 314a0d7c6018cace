// linktrawl as users of curl, wget and GNU parallel run it: addresses on the
// command line, https links and the parallel search by default, usage
// errors, a report of every line with a closing summary, and a list split
// into parts over GNU parallel that survives a lost part.
#include "CommandFixture.h"
#include "CommandOutput.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QThread>
#include <algorithm>
#include <csignal>
#include <atomic>
#include <gmock/gmock.h>
#include <map>
#include <regex>
#include <tuple>

using namespace lt::test;
using ::testing::HasSubstr;

namespace {

QJsonObject jsonOf(const std::string& line)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(line), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << line;
    return doc.object();
}

// (line, page, link) of each record of jsonl output, sorted.
std::vector<std::tuple<long long, std::string, std::string>> linkRecords(const std::string& jsonl)
{
    std::vector<std::tuple<long long, std::string, std::string>> out;
    for (const std::string& line : splitLines(jsonl)) {
        const QJsonObject o = jsonOf(line);
        out.emplace_back(o.value("line").toInteger(), o.value("page").toString().toStdString(),
                         o.value("link").toString().toStdString());
    }
    std::sort(out.begin(), out.end());
    return out;
}

class ConventionsCommand : public CommandFixture {
protected:
    // A page with an http and an https link of its own.
    std::string addPage(const std::string& path)
    {
        server.serveHtml(path, "<a href='" + path + "/plain'>a</a><a href='https://secure.example" + path
                                   + "'>b</a><a href='mailto:x@example.com'>m</a>");
        return server.url(path);
    }
};

} // namespace

TEST_F(ConventionsCommand, AddressesOnTheCommandLineAreReadInParallelWithTheirHttpsLinks)
{
    const std::string a = addPage("/a.html");
    const std::string b = addPage("/b.html");
    Outcome r = run({"--format=jsonl", QString::fromStdString(a), QString::fromStdString(b)});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::vector<std::string> lines = splitLines(r.out);
    ASSERT_EQ(lines.size(), 4u) << r.out;
    EXPECT_EQ(jsonOf(lines[0]).value("line").toInt(), 1);
    EXPECT_EQ(jsonOf(lines[1]).value("link").toString().toStdString(), "https://secure.example/a.html");
    EXPECT_EQ(jsonOf(lines[3]).value("line").toInt(), 2);
    // --continue finds the addresses, and the format, in the state folder.
    const std::vector<std::string> rest = splitLines(outputOf({"--continue", "1"}));
    ASSERT_EQ(rest.size(), 2u);
    EXPECT_EQ(jsonOf(rest[0]).value("line").toInt(), 2);
    EXPECT_EQ(jsonOf(rest[1]).value("link").toString().toStdString(), "https://secure.example/b.html");
    // The window program's rule on request; --https is still taken.
    EXPECT_EQ(outputOf({"--http-only", QString::fromStdString(a)}), links({"/a.html/plain"}));
    EXPECT_EQ(outputOf({"--https", "-j1", QString::fromStdString(a)}),
              links({"/a.html/plain", "https://secure.example/a.html"}));
}

TEST_F(ConventionsCommand, UsageErrorsExitTwoWithOneLineAndHelpWins)
{
    for (const QStringList& args : {QStringList{"--frobnicate", "list.txt"}, QStringList{"-j", "0", "list.txt"},
                                    QStringList{}, QStringList{"list.txt", "http://a.example/"},
                                    QStringList{"--jobs=2", "--interval", "1", "list.txt"},
                                    QStringList{"--max-pages", "3", "list.txt"}}) {
        Outcome r = run(args);
        EXPECT_EQ(r.exitCode, 2) << args.join(' ').toStdString() << "\n" << r.err;
        EXPECT_EQ(splitLines(r.err).size(), 1u) << r.err;
        EXPECT_THAT(r.err, HasSubstr("(see linktrawl --help)"));
        EXPECT_EQ(r.out, "");
    }
    Outcome help = run({"--frobnicate", "-j", "99", "-h"});
    EXPECT_EQ(help.exitCode, 0) << help.err;
    EXPECT_THAT(help.out, HasSubstr("Usage: linktrawl"));
    Outcome version = run({"-V"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_THAT(version.out, HasSubstr("linktrawl "));
    // A list that is not there fails the run; the command line was right.
    EXPECT_EQ(run({"missing.txt"}).exitCode, 1);
}

// Every line has its record in the report, in list order, whatever became
// of it; the summary closes the run on standard error.
TEST_F(ConventionsCommand, TheReportHasEveryLineAndTheSummaryClosesTheRun)
{
    quiet = false;
    HttpTestServer::Response missing;
    missing.status = 404;
    missing.body = "<a href='/menu'>menu</a>";
    server.serve("/missing.html", missing);
    server.serveHtml("/empty.html", "<p>no links</p>");
    HttpTestServer closed;
    const std::string refused = closed.url("/x.html");
    closed.stop();
    dir.write("list.txt", addPage("/a.html") + "\n" + server.url("/missing.html") + "\n\nhttp://\n"
                              + server.url("/empty.html") + "\n" + refused + "\n");
    Outcome r = run({"-o", "links.txt", "--report", "report.jsonl", "--retries", "0", "list.txt"});
    EXPECT_EQ(r.exitCode, 3) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(readFile(dir.file("links.txt")), links({"/a.html/plain", "https://secure.example/a.html", "/menu"}));

    const std::vector<std::string> report = splitLines(readFile(dir.file("report.jsonl")));
    ASSERT_EQ(report.size(), 6u);
    const char* outcomes[] = {"read", "failed", "skipped", "skipped", "read", "failed"};
    const int linkCounts[] = {2, 1, 0, 0, 0, 0};
    for (std::size_t i = 0; i < report.size(); ++i) {
        const QJsonObject o = jsonOf(report[i]);
        EXPECT_EQ(o.size(), o.contains("via") ? 11 : 10) << report[i];
        EXPECT_EQ(o.value("line").toInt(), static_cast<int>(i + 1)) << report[i];
        EXPECT_EQ(o.value("outcome").toString().toStdString(), outcomes[i]) << report[i];
        EXPECT_EQ(o.value("links").toInt(), linkCounts[i]) << report[i];
        EXPECT_EQ(o.value("reason").isNull(), outcomes[i] == std::string("read")) << report[i];
    }
    const QJsonObject notFound = jsonOf(report[1]);
    EXPECT_EQ(notFound.value("status").toInt(), 404);
    EXPECT_EQ(notFound.value("final").toString().toStdString(), server.url("/missing.html"));
    EXPECT_EQ(notFound.value("tries").toInt(), 1);
    EXPECT_TRUE(jsonOf(report[0]).value("status").isNull()); // the engine tells an error's alone
    EXPECT_EQ(jsonOf(report[0]).value("type").toString().toStdString(), "text/html");
    EXPECT_GE(jsonOf(report[0]).value("ms").toInt(), 0);
    EXPECT_EQ(jsonOf(report[3]).value("reason").toString().toStdString(), "not an address");
    EXPECT_TRUE(jsonOf(report[5]).value("final").isNull());

    const std::vector<std::string> err = splitLines(r.err);
    ASSERT_FALSE(err.empty());
    EXPECT_TRUE(std::regex_match(err.back(),
                                 std::regex("linktrawl: 6 lines in 0:[0-9]{2} \\([0-9.]+ pages/s\\): 2 read, 2 failed "
                                            "\\((1 HTTP 404, 1 connection refused|1 connection refused, 1 HTTP 404)"
                                            "\\), 2 skipped; 3 links")))
        << err.back();
    // A run stopped with Ctrl-C ends with it too.
    HttpTestServer::Response slow;
    slow.body = "<a href='/s'>s</a>";
    slow.delayMs = 3000;
    server.serve("/slow.html", slow);
    dir.write("slow.txt", addPage("/b.html") + "\n" + server.url("/slow.html") + "\n");
    QProcess stopped;
    start(stopped, {"-j", "1", "slow.txt"});
    ASSERT_TRUE(waitForLine(stopped));
    ::kill(static_cast<pid_t>(stopped.processId()), SIGINT);
    Outcome interrupted = finish(stopped);
    EXPECT_EQ(interrupted.exitCode, 130) << interrupted.err;
    EXPECT_THAT(interrupted.err, HasSubstr("linktrawl: stopped after line 2 of 2; 2 lines in "));
    EXPECT_THAT(interrupted.err, HasSubstr("; to go on: linktrawl --continue -j 1\n"));
    // --quiet keeps it to itself.
    quiet = true;
    Outcome q = run({"--report", "report.jsonl", "list.txt"});
    EXPECT_THAT(q.err, ::testing::Not(HasSubstr(" lines in ")));
}

// What a run read, as its exit status, its summary and its report say it:
// a crawl cut by --max-pages, found pages by the address read, as URIs with
// the status and type of each; sources that could not be read; a
// continued search that was finished.
TEST_F(ConventionsCommand, ExitStatusesSummariesAndTheReportSayWhatHappened)
{
    quiet = false;
    browserReading = false;
    server.serveHtml("/", "<a href='/b%C3%BCcher.html#sec'>a</a><a href='/b.html'>b</a><a href='/c.html'>c</a>");
    server.serveHtml("/b%C3%BCcher.html", "<a href='/'>home</a>");
    HttpTestServer down; // a site whose robots.txt answers 503
    down.serve("/robots.txt", HttpTestServer::Response{503, "text/plain", "", {}, false, false, 0});
    Outcome crawl = run({"--render", "never", "--depth", "1", "--max-pages", "2", "--uri", "--report", "r.jsonl",
                         "--state-dir", "crawl", QString::fromStdString(server.url("/"))});
    EXPECT_EQ(crawl.exitCode, 0) << crawl.err;
    EXPECT_THAT(crawl.err, HasSubstr("; 2 pages left waiting by --max-pages\n"));
    EXPECT_THAT(readFile(dir.file("r.jsonl")), HasSubstr("\"address\":\"" + server.url("/b%C3%BCcher.html")
                                                         + "\",\"link\":\"" + server.url("/b%C3%BCcher.html#sec")
                                                         + "\",\"final\":\"" + server.url("/b%C3%BCcher.html#sec")
                                                         + "\",\"status\":200,\"type\":\"text/html\","));
    EXPECT_EQ(run({"--continue", "--state-dir", "crawl"}).err, "linktrawl: the saved search was finished: its 2 lines were all done, nothing is left to "
                         "continue\n");
    // A sitemap that cannot be read makes no line: nothing was read.
    Outcome sitemap = run({"--render", "never", "--sitemap", QString::fromStdString(server.url("/none.xml"))});
    EXPECT_EQ(sitemap.exitCode, 1) << sitemap.err;
    EXPECT_THAT(sitemap.err, HasSubstr("sitemap " + server.url("/none.xml") + ": cannot read it: HTTP 404"));
    // A robots.txt that cannot be read keeps its site's lines out, a failure.
    const QStringList robots{"--render", "never", "--robots", QString::fromStdString(down.url("/x"))};
    EXPECT_EQ(run(robots).exitCode, 1);
    Outcome some = run(robots + QStringList{QString::fromStdString(server.url("/"))});
    EXPECT_EQ(some.exitCode, 3) << some.err;
    EXPECT_THAT(some.err, HasSubstr(": 1 read, 1 skipped; "));
}

// The README's recipe: a list in parts over GNU parallel, each part with a
// state folder of its own; a part whose run is lost is run again by the same
// command line and goes on from its last checkpoint. Together the parts
// give what one run gives, and the reports have every line once.
TEST_F(ConventionsCommand, PartsOverGnuParallelSurviveALostPart)
{
    if (QStandardPaths::findExecutable("parallel").isEmpty())
        GTEST_SKIP() << "GNU parallel is not installed (scripts/setup.sh installs it)";
    constexpr int kParts = 4;
    constexpr int kPartLines = 4;
    // The third part's third page does not answer the first time it is
    // asked: its run is killed while it waits.
    std::atomic<int> heldAsked{0};
    std::string list;
    for (int n = 1; n <= kParts * kPartLines; ++n) {
        const std::string path = "/p" + std::to_string(n) + ".html";
        if (n == 2 * kPartLines + 3) {
            server.serve(path, [&heldAsked, path](const HttpTestServer::Request&) {
                HttpTestServer::Response r;
                r.body = "<a href='" + path + "/plain'>a</a>";
                r.neverAnswers = heldAsked++ == 0;
                return r;
            });
            list += server.url(path) + "\n";
        } else {
            list += addPage(path) + "\n";
        }
    }
    dir.write("list.txt", list);

    const std::string recipe = "mkdir -p parts links reports state && split -l " + std::to_string(kPartLines)
        + " -d -a 3 list.txt parts/part. && parallel --joblog jobs.log --resume-failed -S : -j 2 '" + program
        + " -q -j 2 --checkpoint 1 --resume --line-offset $(( ({#}-1)*" + std::to_string(kPartLines)
        + " )) --state-dir state/{/} --format jsonl -o links/{/}.jsonl --report reports/{/}.jsonl {}' "
          "::: parts/part.*";
    QProcess first;
    start(first, {"-c", QString::fromStdString(recipe)}, "/bin/sh");
    // The held part has written its first two lines and saved them.
    const std::string marks = dir.file("state/part.002/linktrawl-outputs.ini");
    for (int i = 0; i < 1200 && readFile(marks).rfind("2\t", 0) != 0; ++i)
        QThread::msleep(50);
    ASSERT_EQ(readFile(marks).rfind("2\t", 0), 0u) << readFile(marks);
    QProcess kill;
    start(kill, {"-9", "-f", "--", "--state-dir state/part.002 "}, "/usr/bin/pkill");
    finish(kill);
    Outcome lost = finish(first, 120000);
    EXPECT_EQ(lost.exitCode, 1) << "one part failed\n" << lost.err;
    const int askedBefore = heldAsked.load();

    QProcess again;
    start(again, {"-c", QString::fromStdString(recipe)}, "/bin/sh");
    Outcome rerun = finish(again, 120000);
    ASSERT_EQ(rerun.exitCode, 0) << rerun.err;
    EXPECT_GT(heldAsked.load(), askedBefore); // the lost part's page is read again

    // Collected as the README collects them.
    QProcess cat;
    start(cat, {"-c", "cat links/*.jsonl"}, "/bin/sh");
    const std::string merged = finish(cat).out;
    QProcess catReports;
    start(catReports, {"-c", "cat reports/*.jsonl"}, "/bin/sh");
    std::map<int, int> reported;
    for (const std::string& line : splitLines(finish(catReports).out))
        ++reported[jsonOf(line).value("line").toInt()];
    Outcome whole = run({"-j", "2", "--format", "jsonl", "--state-dir", "whole", "list.txt"});
    ASSERT_EQ(whole.exitCode, 0) << whole.err;
    EXPECT_EQ(linkRecords(merged), linkRecords(whole.out));
    ASSERT_EQ(reported.size(), static_cast<std::size_t>(kParts * kPartLines));
    for (const auto& [line, times] : reported)
        EXPECT_EQ(times, 1) << "line " << line;
    EXPECT_EQ(reported.begin()->first, 1);
    EXPECT_EQ(reported.rbegin()->first, kParts * kPartLines);
}
