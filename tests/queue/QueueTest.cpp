// A run shared by processes on a real server: joining it, its list, leases,
// and the bytes several workers write against those of one.
#include "QueueFixture.h"
#include "queue/QueueAddress.h"
#include "queue/RunStatus.h"
#include "support/ErrorOf.h"

using namespace lt;
using namespace lt::test;

namespace {

std::function<std::optional<std::string>()> listOf(const std::vector<std::string>& list)
{
    auto at = std::make_shared<std::size_t>(0);
    return [list, at]() -> std::optional<std::string> {
        return *at < list.size() ? std::optional(list[(*at)++]) : std::nullopt;
    };
}

} // namespace

TEST(Queue, JoiningARunItsOptionsItsListAndItsAddress)
{
    EXPECT_NE(errorOf([] { checkedQueueAddress("postgresql://u:secret@db.example/x"); }).find("PGPASSWORD"),
              std::string::npos);
    EXPECT_NE(errorOf([] { checkedQueueAddress("host=db.example password=secret"); }).find("password"),
              std::string::npos);
    EXPECT_EQ(errorOf([] { checkedQueueAddress("postgresql://u@db.example:5433/x?sslmode=require"); }), "");

    PgTestServer server;
    PgSession s(server.address(), kQuickReconnect);
    const std::vector<std::string> list = {"http://a.example/1", "", "http://a.example/2", "x y"};
    const RunMember first = joinRun(s, runSettings("r"), "h:1");
    ListLoader(s, first, listOf(list)).loadAll();
    // The same list again adds nothing; one line changed, one more, one
    // less: refused.
    const RunMember second = joinRun(s, runSettings("r"), "h:2");
    ListLoader(s, second, listOf(list)).loadAll();
    EXPECT_EQ(runStatus(s, "r").waiting, 4);
    EXPECT_EQ(runStatus(s, "r").processes.size(), 2u);
    for (const std::vector<std::string>& other :
         {std::vector<std::string>{list[0], list[1], "http://a.example/3", list[3]},
          std::vector<std::string>{list[0], list[1], list[2], list[3], "http://a.example/4"},
          std::vector<std::string>{list[0], list[1], list[2]}}) {
        EXPECT_NE(errorOf([&] { ListLoader(s, second, listOf(other)).loadAll(); }).find("is not the one the run r"),
                  std::string::npos);
    }
    RunSettings deeper = runSettings("r", {2, 0});
    EXPECT_THROW(joinRun(s, deeper, "h:3"), RunRefused);
    EXPECT_EQ(errorOf([&] { joinRun(s, deeper, "h:3"); }),
              "the run r was begun with other options: «--depth 0» there, «--depth 2» here");
    // A run of another name is another run.
    deeper.name = "r2";
    EXPECT_EQ(joinRun(s, deeper, "h:3").settings.crawl.maxDepth, 2);

    PgConnection(server.address()).exec("UPDATE lt_version SET version = 2");
    EXPECT_NE(errorOf([&] { joinRun(s, runSettings("r"), "h:4"); }).find("later version"), std::string::npos);
}

TEST(Queue, ThreeWorkersWriteTheBytesOfOneAndTheStatusCountsThem)
{
    std::mt19937_64 rng(testSeed(11));
    const std::vector<std::string> list = madeUpList(rng, 2300); // three batches
    PgTestServer server;
    std::vector<std::thread> workers;
    for (int w = 0; w < 3; ++w)
        workers.emplace_back(work, server.address(), runSettings("three"), "host:" + std::to_string(w), list,
                             readListLine, rng(), 3, nullptr);
    const std::vector<std::string> got = collect(server.address(), "three");
    for (std::thread& t : workers)
        t.join();
    EXPECT_EQ(got, expectedOfList(list));

    PgSession s(server.address());
    const RunStatus status = runStatus(s, "three");
    EXPECT_TRUE(status.done);
    EXPECT_EQ(status.lines.done, 2300);
    EXPECT_EQ(status.waiting + status.lines.inFlight + status.givenUp, 0);
    std::int64_t failed = 0, byProcesses = 0;
    for (std::size_t i = 0; i < list.size(); ++i) {
        CrawlLine l;
        l.number = LineNumber(i + 1);
        l.address = list[i];
        failed += readListLine(l).outcome == LineOutcome::Failed;
    }
    EXPECT_EQ(status.lines.failed, failed);
    ASSERT_EQ(status.processes.size(), 3u);
    for (const ProcessStatus& p : status.processes) {
        EXPECT_TRUE(p.stopped);
        byProcesses += p.lines.done;
    }
    EXPECT_EQ(byProcesses, 2300);
    EXPECT_GT(status.lines.perSecond, 2300 / 60.0 - 0.01);
}

TEST(Queue, ALeaseRunsOutTheSecondReaderAddsNothingAndALineIsGivenUp)
{
    PgTestServer server;
    PgSession s(server.address(), kQuickReconnect);
    RunSettings settings = runSettings("lease");
    settings.leaseMs = 1000; // far longer than the steps between the claims below
    settings.maxTries = 2;
    const RunMember a = joinRun(s, settings, "a:1"), b = joinRun(s, settings, "b:1");
    const std::vector<std::string> list = {"http://a.example/1", "http://a.example/2", "http://a.example/3"};
    ListLoader(s, a, listOf(list)).loadAll();
    LineClaims slow(s, a), quick(s, b);
    ASSERT_EQ(slow.claim(1).at(0).line.number, 1);
    // Until its lease runs out, line 1 is the slow one's.
    const std::vector<ClaimedLine> twoThree = quick.claim(5);
    ASSERT_EQ(twoThree.size(), 2u);
    EXPECT_TRUE(quick.complete(readListLine(twoThree[0].line)));
    std::vector<ClaimedLine> again; // 1 and 3, whose leases ran out
    for (int i = 0; i < 500 && again.size() < 2; ++i) {
        for (ClaimedLine& l : quick.claim(5))
            again.push_back(l);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::sort(again.begin(), again.end(), [](auto& x, auto& y) { return x.line.number < y.line.number; });
    ASSERT_EQ(again.size(), 2u);
    EXPECT_EQ(again[0].tries, 2);
    EXPECT_EQ(slow.renew(), std::vector<LineNumber>{1});
    LineResult first = readListLine(again[0].line);
    EXPECT_TRUE(quick.complete(first));
    first.output = "not this";
    EXPECT_FALSE(slow.complete(first));
    // Line 3's second lease runs out too: it is given up, and the run done.
    for (int i = 0; i < 500 && !quick.runDone(); ++i) {
        EXPECT_TRUE(quick.claim(5).empty());
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::vector<std::string> expected = expectedOfList(list);
    expected[2] = "3 http://a.example/3 d0 from 0 seed 3 given up";
    EXPECT_EQ(collect(server.address(), "lease"), expected);
    EXPECT_EQ(runStatus(s, "lease").givenUp, 1);
}
