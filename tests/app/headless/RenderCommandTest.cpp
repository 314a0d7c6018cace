// --render: pages read over plain HTTP where a site proved that this gives
// the browser's links, by the browser elsewhere, and never without the
// browser when asked.
#include "CommandFixture.h"
#include "CommandOutput.h"
#include "ProcessTree.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <gmock/gmock.h>

using namespace lt::test;
using ::testing::HasSubstr;

namespace {

class RenderCommand : public CommandFixture {
protected:
    void SetUp() override
    {
        CommandFixture::SetUp();
        browserReading = false;
    }

    // Forum pages: n thread lists with a script that changes nothing, and
    // board pages whose last link a script adds on every third of them.
    std::string makeSite(int threads, int boards)
    {
        std::string list;
        for (int n = 1; n <= threads; ++n) {
            const std::string k = std::to_string(n);
            server.serveHtml("/thread/" + k + ".html",
                             "<title>t</title><script>var seen = 1;</script><p>Page " + k + "</p><a href='/t/" + k
                                 + "/1'>First &amp; one</a> "
                             "<a href=\"../t/" + k + "/2#c\"> second\n <b>post</b></a><a href='mailto:a@b.example'>m</a>");
            list += server.url("/thread/" + k + ".html") + "\n";
        }
        for (int n = 1; n <= boards; ++n) {
            const std::string k = std::to_string(n);
            const std::string script = n % 3 == 0 ? "<script>var a = document.createElement('a'); a.href = '/late/"
                    + k + "'; a.textContent = 'late'; document.body.appendChild(a);</script>"
                                                  : "";
            server.serveHtml("/board?id=" + k, "<body><a href='/b/" + k + "'>board " + k + "</a>" + script);
            list += server.url("/board?id=" + k) + "\n";
        }
        dir.write("list.txt", list);
        return list;
    }

    std::vector<QJsonObject> report(const std::string& file) const
    {
        std::vector<QJsonObject> records;
        for (const std::string& line : splitLines(readFile(dir.file(file))))
            records.push_back(QJsonDocument::fromJson(QByteArray::fromStdString(line)).object());
        return records;
    }
};

} // namespace

TEST_F(RenderCommand, NeverReadsOverHttpAloneTheBrowsersOutputWithoutAnEngineProcess)
{
    makeSite(4, 3);
    const Outcome browser = run({"--render", "always", "--format", "jsonl", "--state-dir", "a", "list.txt"});
    ASSERT_EQ(browser.exitCode, 0) << browser.err;
    QProcess p;
    start(p, {"--render", "never", "--format", "jsonl", "--state-dir", "n", "--report", "r.jsonl", "list.txt"});
    bool engineSeen = false;
    while (!p.waitForFinished(20))
        for (const pid_t pid : processesWithEnvironment("XDG_DATA_HOME=" + dir.file("data")))
            engineSeen = engineSeen || procFile(std::to_string(pid), "cmdline").find("QtWebEngineProcess") != std::string::npos;
    const Outcome plain = finish(p);
    EXPECT_EQ(plain.exitCode, 0) << plain.err;
    EXPECT_FALSE(engineSeen);
    // The board whose script adds a link: plain HTTP does not see it.
    const std::string late = "{\"line\":7,\"page\":\"" + server.url("/board?id=3") + "\",\"link\":\""
        + server.url("/late/3") + "\",\"text\":\"late\"}\n";
    std::string expected = browser.out;
    ASSERT_NE(expected.find(late), std::string::npos) << browser.out;
    expected.erase(expected.find(late), late.size());
    EXPECT_EQ(plain.out, expected);
    for (const QJsonObject& r : report("r.jsonl"))
        EXPECT_EQ(r.value("via").toString(), "http");
}

TEST_F(RenderCommand, AutoWritesTheBrowsersOutputAndReadsOverHttpOnceASiteIsProved)
{
    makeSite(12, 6);
    const Outcome browser = run({"--render", "always", "--format", "jsonl", "--state-dir", "a", "list.txt"});
    ASSERT_EQ(browser.exitCode, 0) << browser.err;
    quiet = false;
    const Outcome autoRun = run({"--jobs", "1", "--proof", "3", "--format", "jsonl", "--state-dir", "s", "--report",
                                 "r.jsonl", "list.txt"});
    EXPECT_EQ(autoRun.exitCode, 0) << autoRun.err;
    EXPECT_EQ(autoRun.out, browser.out);
    const std::vector<QJsonObject> records = report("r.jsonl");
    ASSERT_EQ(records.size(), 18u);
    // The thread lists prove the site; the boards without a script are
    // read over HTTP at once, those whose script adds a link both ways.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(records[i].value("via").toString(), "both") << i;
    EXPECT_EQ(records[3].value("via").toString(), "http");
    EXPECT_EQ(records[12].value("via").toString(), "http");
    EXPECT_EQ(records[12].value("why_http").toString(), "its HTML can run nothing");
    EXPECT_EQ(records[14].value("differed").toString().toStdString(), // /board?id=3
              "a link: " + server.url("/late/3") + ", only in the browser's reading");
    EXPECT_THAT(autoRun.err, HasSubstr(" read over HTTP, "));
    EXPECT_THAT(autoRun.err, HasSubstr("(2 differed)"));
    // A continued search keeps what was proved.
    QFile::remove(QString::fromStdString(dir.file("r.jsonl")));
    const Outcome again = run({"--continue", "12", "--state-dir", "s", "--report", "r.jsonl"});
    EXPECT_EQ(again.exitCode, 0) << again.err;
    EXPECT_NE(readFile(dir.file("s/linktrawl-proof.tsv")).find("\tproved\t"), std::string::npos);
}
