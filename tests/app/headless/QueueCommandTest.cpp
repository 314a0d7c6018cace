// --queue: several processes on one list or one crawl through a real
// PostgreSQL server; what --collect writes is what one process alone
// writes, whoever was killed and however the server restarted.
#include "CommandFixture.h"
#include "CommandOutput.h"
#include "support/PgTestServer.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <csignal>
#include <gmock/gmock.h>
#include <memory>
#include <random>

using namespace lt::test;
using ::testing::HasSubstr;

namespace {

// Counts every place what starts in text, overlapping ones too, since each search resumes one
// character after the last match: count("aaa", "aa") is 2.
std::size_t count(const std::string& text, const std::string& what)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// Each test gets its own PostgreSQL server and a list of kPages served pages; worker, collect and
// alone build the argument lists so that queued and lone runs differ only in how they share the
// work.
class QueueCommand : public CommandFixture {
protected:
    PgTestServer pg;

    void SetUp() override
    {
        CommandFixture::SetUp();
        // Pages that link to a few others, each a little slow, some more:
        // lines end out of order and the processes share them.
        std::mt19937 rng(35);
        std::string list;
        for (int n = 1; n <= kPages; ++n) {
            std::string body;
            for (int k = 1; k <= 3; ++k)
                body += "<a href='/p/" + std::to_string((n * k + 7) % kPages + 1) + "'>to " + std::to_string(k) + "</a>";
            // The last field of the response, rng() % 120, is a delay of 0 to 119 ms.
            server.serve("/p/" + std::to_string(n),
                         HttpTestServer::Response{200, "text/html", body, {}, false, false,
                                                  static_cast<int>(rng() % 120)});
            list += server.url("/p/" + std::to_string(n)) + "\n";
        }
        dir.write("list.txt", list);
    }

    // Every process of one run gets the same options; the refusal test below shows that a process
    // whose options differ from the run's is turned away.
    QStringList worker(const QString& run, const QStringList& more = {}) const
    {
        return QStringList{"--queue", QString::fromStdString(pg.address()), "--run", run, "--render", "never",
                           "--jobs", "3", "--lease", "5", "--format", "jsonl"}
            + more;
    }
    QStringList collect(const QString& run) const
    {
        // mid(0, 4) keeps just --queue, its address, --run and the name, so the collector names
        // the run and nothing about how its lines are searched.
        return worker(run).mid(0, 4) + QStringList{"--collect", "--format", "jsonl", "-o", "all.jsonl", "--report",
                                                    "all-report.jsonl"};
    }
    // The report without what differs from run to run.
    std::string steadyReport(const std::string& file) const
    {
        std::string out;
        for (const std::string& line : splitLines(readFile(dir.file(file)))) {
            QJsonObject r = QJsonDocument::fromJson(QByteArray::fromStdString(line)).object();
            // Timing and retry counts differ between a lone and a queued run; the remaining fields
            // must match exactly, and rewriting each object compactly gives both reports the same
            // key order.
            for (const char* varies : {"ms", "tries", "stages"})
                r.remove(varies);
            out += QJsonDocument(r).toJson(QJsonDocument::Compact).toStdString() + "\n";
        }
        return out;
    }
    std::string alone(const QStringList& more = {})
    {
        // The lone run keeps its state in its own folder, so it leaves the program folder alone;
        // its output and report are the reference the queued runs must equal.
        return outputOf(QStringList{"--render", "never", "--jobs", "3", "--format", "jsonl", "--state-dir", "alone",
                                    "--report", "alone-report.jsonl"}
                        + more);
    }

    static constexpr int kPages = 60;
};

} // namespace

TEST_F(QueueCommand, ThreeProcessesWriteWhatOneWritesAndAnotherWithOtherOptionsIsRefused)
{
    // The reference comes first, before any worker shares the server's pages.
    const std::string reference = alone({"list.txt"});
    QProcess processes[3];
    for (QProcess& p : processes)
        start(p, worker("three", {"list.txt"}));
    const Outcome collected = run(collect("three"));
    ASSERT_EQ(collected.exitCode, 0) << collected.err;
    for (QProcess& p : processes) {
        const Outcome o = finish(p);
        EXPECT_EQ(o.exitCode, 0) << o.err;
        // A worker on a queue writes nothing to standard output, even on success.
        EXPECT_EQ(o.out, ""); // the links are the queue's
    }
    EXPECT_EQ(readFile(dir.file("all.jsonl")), reference);
    EXPECT_EQ(steadyReport("all-report.jsonl"), steadyReport("alone-report.jsonl"));

    const Outcome status = run(worker("three").mid(0, 4) + QStringList{"--status"});
    EXPECT_EQ(status.exitCode, 0) << status.err;
    EXPECT_THAT(status.out, HasSubstr("run three: done"));
    EXPECT_THAT(status.out, HasSubstr(std::to_string(kPages) + " done (0 failed), 0 in flight, 0 waiting"));
    EXPECT_EQ(std::count(status.out.begin(), status.out.end(), '\n'), 3 + 3);

    // Reusing the run's name with one more option, or with another list, ends in exit code 2.
    const Outcome other = run(worker("three", {"--own-site", "list.txt"}));
    EXPECT_EQ(other.exitCode, 2);
    EXPECT_THAT(other.err, HasSubstr("the run three was begun with other options: nothing there, «--own-site» here"));
    dir.write("other.txt", server.url("/p/1") + "\n");
    const Outcome otherList = run(worker("three", {"other.txt"}));
    EXPECT_EQ(otherList.exitCode, 2) << otherList.err;
}

TEST_F(QueueCommand, KilledProcessesAndARestartedServerLoseAndRepeatNoLine)
{
    // These pages replace the fixture's: each links once and answers in 150 to 390 ms (page 13:
    // 150 + 6 * 40), slow enough for a kill to land while a page is in flight.
    for (int n = 1; n <= kPages; ++n)
        server.serve("/p/" + std::to_string(n),
                     HttpTestServer::Response{200, "text/html", "<a href='/q/" + std::to_string(n) + "'>q</a>", {},
                                              false, false, 150 + n % 7 * 40});
    const std::string reference = alone({"list.txt"});
    std::vector<std::unique_ptr<QProcess>> processes;
    // QProcess can be neither copied nor moved, so the vector holds pointers that stay put as it
    // grows.
    const auto startOne = [&] {
        processes.push_back(std::make_unique<QProcess>());
        start(*processes.back(), worker("kills", {"list.txt"}));
    };
    for (int i = 0; i < 3; ++i)
        startOne();
    QProcess collector;
    start(collector, collect("kills"));
    std::mt19937 rng(3509);
    // A kill -9 mid-page every 700 ms or so, a new process in its place,
    // and once the server restarted as after a power cut.
    for (int round = 0; round < 5; ++round) {
        QTest::qWait(500 + static_cast<int>(rng() % 400));
        // The restart comes before this round's kill, so a worker loses its connection and its
        // process in the same round.
        if (round == 2)
            pg.restart();
        // The victim is one of the three newest: after the first round five processes exist and
        // indices 2 to 4 are drawn; a process already ended reports pid 0 and is passed over.
        QProcess& victim = *processes[processes.size() - 3 + rng() % 3];
        if (victim.processId() > 0)
            ::kill(static_cast<pid_t>(victim.processId()), SIGKILL);
        startOne();
    }
    // Kills and the restart slow the run, hence the long wait for the collector.
    const Outcome collected = finish(collector, 120000);
    ASSERT_EQ(collected.exitCode, 0) << collected.err;
    EXPECT_EQ(readFile(dir.file("all.jsonl")), reference);
    EXPECT_EQ(steadyReport("all-report.jsonl"), steadyReport("alone-report.jsonl"));
    // Every worker is waited for, killed ones included, so none outlives the test.
    for (auto& p : processes)
        finish(*p);
}

TEST_F(QueueCommand, ACrawlOverThreeProcessesWritesOneProcesssCrawl)
{
    // The same start page, depth and page limit go to the lone run and to each worker, so the
    // crawls can be compared line for line.
    const QStringList crawl{"--depth", "3", "--max-pages", "40", QString::fromStdString(server.url("/p/1"))};
    const std::string reference = alone(crawl);
    QProcess processes[3];
    for (QProcess& p : processes)
        start(p, worker("crawl", crawl));
    const Outcome collected = run(collect("crawl"));
    ASSERT_EQ(collected.exitCode, 0) << collected.err;
    for (QProcess& p : processes)
        EXPECT_EQ(finish(p).exitCode, 0);
    EXPECT_EQ(readFile(dir.file("all.jsonl")), reference);
    EXPECT_EQ(steadyReport("all-report.jsonl"), steadyReport("alone-report.jsonl"));
}

TEST_F(QueueCommand, ItsOwnWordsForAWrongAddressARunNotThereAndAServerAway)
{
    const Outcome wrong = run({"--queue", "http://db.example/lt", "--run", "r", "list.txt"});
    EXPECT_EQ(wrong.exitCode, 2);
    EXPECT_THAT(wrong.err, HasSubstr("--queue takes a PostgreSQL server's address, "
                                     "postgresql://user@host:port/database, not 'http://db.example/lt'"));
    const Outcome none = run(worker("nosuch").mid(0, 4) + QStringList{"--status"});
    EXPECT_EQ(none.exitCode, 1);
    EXPECT_THAT(none.err, HasSubstr("has no run nosuch"));
    // A collector of a run not begun says so, -q or not, and waits for it.
    QProcess collector;
    start(collector, collect("late") + QStringList{"-q"});
    // The collector's waiting message goes to standard error, so lines are read from there; it
    // must appear even with -q.
    collector.setReadChannel(QProcess::StandardError);
    ASSERT_TRUE(waitForLine(collector));
    // A process whose server is away for a while says so once, and once
    // when it is back; its summary counts what --status credits it with.
    QProcess one;
    quiet = false;
    start(one, worker("late", {"--jobs", "1", "list.txt"}));
    // The server goes away a second into the work and stays away 2.5 s, half the 5 s lease.
    QTest::qWait(1000);
    pg.stop();
    QTest::qWait(2500);
    pg.start();
    const Outcome collected = finish(collector, 120000);
    EXPECT_EQ(collected.exitCode, 0);
    const std::string notYet = "linktrawl: the queue at postgresql://postgres@127.0.0.1:" + std::to_string(pg.port())
        + "/postgres has no run late yet: waiting for its first process to begin it (Ctrl-C to stop)\n";
    // However long the collector waited, the waiting message appears once.
    EXPECT_EQ(count(collected.err, notYet), 1u);
    const Outcome o = finish(one);
    EXPECT_EQ(o.exitCode, 0) << o.err;
    EXPECT_EQ(count(o.err, "lost the queue's server at"), 1u) << o.err;
    EXPECT_EQ(count(o.err, "is back after"), 1u) << o.err;
    // The worker's summary counts all kPages lines, matching what --status credits it with below.
    EXPECT_THAT(o.err, HasSubstr("linktrawl: " + std::to_string(kPages) + " lines in"));
    EXPECT_THAT(run(worker("late").mid(0, 4) + QStringList{"--status"}).out,
                HasSubstr(std::to_string(kPages) + "       0         0"));
}
