// A run shared by processes on a real server: joining it, its list, leases
// and tries, the bytes several processes write against those of one, and
// the notes they share.
#include "QueueFixture.h"
#include "queue/QueueAddress.h"
#include "queue/RunStatus.h"
#include "queue/SharedProof.h"
#include "support/ErrorOf.h"
#include "support/TempDir.h"

#include <fstream>
#include <map>
#include <sys/stat.h>
#include <thread>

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

LineResult resultOf(LineNumber n, const std::string& output = "out")
{
    LineResult r;
    r.line = n;
    r.output = output;
    r.report = "report " + std::to_string(n) + "\n";
    return r;
}

} // namespace

TEST(Queue, JoiningARunItsOptionsItsListAndItsAddress)
{
    EXPECT_NE(errorOf([] { checkedQueueAddress("postgresql://u:secret@db.example/x"); }).find("PGPASSWORD"),
              std::string::npos);
    EXPECT_EQ(errorOf([] { checkedQueueAddress("http://db.example/x"); }),
              "--queue takes a PostgreSQL server's address, postgresql://user@host:port/database, not "
              "'http://db.example/x'");
    EXPECT_NE(errorOf([] { checkedQueueAddress("host=db.example"); }).find("postgresql://"), std::string::npos);
    EXPECT_EQ(errorOf([] { checkedQueueAddress("postgres://u@db.example:5433/x?sslmode=require"); }), "");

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
    for (const auto& [other, why] : std::vector<std::pair<std::vector<std::string>, std::string>>{
             {{list[0], list[1], "http://a.example/3", list[3]}, "they differ within lines 1 to 4"},
             {{list[0], list[1], list[2], list[3], "http://a.example/4"}, "the run's ends after line 4"},
             {{list[0], list[1], list[2]}, "this one ends after line 3"},
             {{}, "this one is empty, the run's is not"}})
        EXPECT_NE(errorOf([&] { ListLoader(s, second, listOf(other)).loadAll(); }).find(why), std::string::npos);
    RunSettings deeper = runSettings("r", {2, 0});
    EXPECT_THROW(joinRun(s, deeper, "h:3"), RunRefused);
    EXPECT_EQ(errorOf([&] { joinRun(s, deeper, "h:3"); }),
              "the run r was begun with other options: «--depth 0» there, «--depth 2» here");
    // A run of another name is another run.
    deeper.name = "r2";
    EXPECT_EQ(joinRun(s, deeper, "h:3").settings.crawl.maxDepth, 2);

    PgConnection(server.address()).exec("UPDATE lt_version SET version = 3");
    EXPECT_NE(errorOf([&] { joinRun(s, runSettings("r"), "h:4"); }).find("later version"), std::string::npos);
}

TEST(Queue, ThreeProcessesWriteTheBytesOfOneAndTheStatusCountsAsTheyDo)
{
    std::mt19937_64 rng(testSeed(11));
    const std::vector<std::string> list = madeUpList(rng, 2300); // three batches
    PgTestServer server;
    std::map<std::string, std::int64_t> stored{{"host:1", 0}, {"host:2", 0}, {"host:3", 0}};
    std::vector<std::thread> processes;
    for (const std::string name : {"host:1", "host:2", "host:3"})
        processes.emplace_back([&, name, seed = rng()] {
            try {
                stored[name] = listProcess(server.address(), runSettings("three"), name, list, seed).run();
            } catch (const std::exception& e) {
                ADD_FAILURE() << name << ": " << e.what();
            }
        });
    for (std::thread& t : processes)
        t.join();
    EXPECT_EQ(collectedBytes(server.address(), "three"), aloneBytes(list, listPage, 3));

    PgSession s(server.address());
    const RunStatus status = runStatus(s, "three");
    EXPECT_TRUE(status.done);
    EXPECT_EQ(status.lines.done, 2300);
    EXPECT_EQ(status.waiting + status.lines.inFlight + status.givenUp, 0);
    std::int64_t failed = 0;
    for (const std::string& a : list)
        failed += !a.empty() && listPage(a).error;
    EXPECT_EQ(status.lines.failed, failed);
    // Each process's summary counts what the status credits it with.
    ASSERT_EQ(status.processes.size(), 3u);
    for (const ProcessStatus& p : status.processes) {
        EXPECT_TRUE(p.stopped);
        EXPECT_EQ(p.lines.done, stored[p.name]) << p.name;
    }
    EXPECT_GT(status.lines.perSecond, 2300 / 60.0 - 0.01);
}

TEST(Queue, AClaimIsNoTryABegunReadIsAndALateResultAddsNothing)
{
    PgTestServer server;
    PgSession s(server.address(), kQuickReconnect);
    RunSettings settings = runSettings("tries");
    settings.leaseMs = 300;
    settings.maxTries = 2;
    const RunMember a = joinRun(s, settings, "a:1"), b = joinRun(s, settings, "b:1");
    ListLoader(s, a, listOf({"http://a.example/1", "http://a.example/2", "http://a.example/3"})).loadAll();
    LineClaims slow(s, a), quick(s, b);
    ASSERT_EQ(slow.claim(3).size(), 3u);
    EXPECT_TRUE(quick.claim(3).empty()); // until their leases run out, the slow one's
    // Line 1 began, 2 and 3 were claimed ahead; the slow one vanishes.
    EXPECT_TRUE(slow.commit({1}, {}).empty());
    const auto claimAll = [&](LineClaims& c, std::size_t n) {
        std::vector<ClaimedLine> got;
        for (int i = 0; i < 200 && got.size() < n; ++i) {
            for (ClaimedLine& l : c.claim(3))
                got.push_back(l);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        std::sort(got.begin(), got.end(), [](auto& x, auto& y) { return x.line.number < y.line.number; });
        return got;
    };
    std::vector<ClaimedLine> again = claimAll(quick, 3);
    ASSERT_EQ(again.size(), 3u);
    EXPECT_EQ(again[0].tries, 1);
    EXPECT_EQ(again[1].tries, 0);
    EXPECT_EQ(slow.renew(), (std::vector<LineNumber>{1, 2, 3}));
    // Line 1 begins a second time, 2 is read at once, and a late reader of
    // 2 adds nothing. A clean stop gives back 1 and 3 as they were.
    EXPECT_EQ(quick.commit({1, 2}, {resultOf(2)}), std::vector<LineNumber>{2});
    EXPECT_TRUE(slow.commit({}, {resultOf(2, "not this")}).empty());
    quick.giveBack();
    again = claimAll(slow, 2);
    ASSERT_EQ(again.size(), 2u);
    EXPECT_EQ(again[0].tries, 1);
    EXPECT_EQ(again[1].tries, 0);
    // Line 1 begins a second time and its reader vanishes: given up.
    EXPECT_EQ(slow.commit({1}, {resultOf(3)}), std::vector<LineNumber>{3});
    for (int i = 0; i < 200 && !quick.runDone(); ++i) {
        EXPECT_TRUE(quick.claim(5).empty());
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(quick.runDone());
    const RunBytes collected = collectedBytes(server.address(), "tries", settings.maxTries);
    EXPECT_EQ(collected.output, "outout");
    EXPECT_EQ(collected.report,
              "{\"line\":1,\"address\":\"http://a.example/1\",\"final\":null,\"status\":null,\"type\":null,\"outcome\":\"failed\","
              "\"reason\":\"given up: the processes that claimed it ended 2 times while they read it\",\"links\":0,"
              "\"ms\":0,\"tries\":0}\nreport 2\nreport 3\n");
    EXPECT_EQ(runStatus(s, "tries").givenUp, 1);
}

TEST(Queue, WhatOneProcessProvesTheOthersLearnFromTheRunsFirstNoteOn)
{
    PgTestServer server;
    TaskLoop loop;
    const auto member = [&](const std::string& name) {
        QueueMember::Settings s{runSettings("proof"), name, 2, nullptr, jsonLines(), kQuickReconnect};
        return std::make_unique<QueueMember>(server.address(), s, listOf({}),
                                             [&](QueueMember::Task t) { loop.post(std::move(t)); },
                                             QueueMember::Hooks{[] {}, [](std::exception_ptr) { FAIL(); }, {}});
    };
    const RenderProof::Settings rules{5, 50, 3};
    const auto page = [](int i) { return "http://docs.example/manual/page" + std::to_string(i) + ".html"; };
    const std::unique_ptr<QueueMember> a = member("a:1");
    RenderProof proofA(rules), proofB(rules);
    SharedProof sharedA(proofA, *a);
    for (int i = 0; i < 5; ++i)
        proofA.learn(page(i), ReadingsCompared::Equal);
    EXPECT_EQ(proofA.provedGroups(), 1);
    // A process that joins later learns it from the first note on.
    const std::unique_ptr<QueueMember> b = member("b:1");
    SharedProof sharedB(proofB, *b);
    ASSERT_TRUE(loop.runUntil([&] { return proofB.provedGroups() == 1; }, 10000));
    EXPECT_EQ(proofB.route(page(9)), Reading::Http);
    // What it learns goes back, once: A's kind must prove itself again.
    proofB.learn(page(10), ReadingsCompared::Differ);
    ASSERT_TRUE(loop.runUntil([&] { return proofA.differences() == 1; }, 10000));
    EXPECT_EQ(proofA.provedGroups(), 0);
    loop.runUntil([] { return false; }, 1500);
    EXPECT_EQ(proofA.differences() + proofB.differences(), 2);
}

TEST(Queue, AUserWithoutAPasswordIsToldTheFileAndTheLineItNeeds)
{
    PgTestServer server;
    PgConnection(server.address()).exec("CREATE USER lt PASSWORD 'secret'");
    {
        std::ofstream hba(server.dataDir() + "/pg_hba.conf", std::ios::trunc);
        hba << "host all lt 127.0.0.1/32 scram-sha-256\nhost all all 127.0.0.1/32 trust\nlocal all all trust\n";
    }
    PgConnection(server.address()).exec("SELECT pg_reload_conf()");
    TempDir home;
    ::setenv("HOME", home.path().c_str(), 1);
    ::unsetenv("PGPASSFILE");
    ::unsetenv("PGPASSWORD");
    const std::string lt = "postgresql://lt@127.0.0.1:" + std::to_string(server.port()) + "/postgres";
    const std::string line = "127.0.0.1:" + std::to_string(server.port()) + ":postgres:lt:";
    EXPECT_EQ(errorOf([&] { PgConnection c(lt); }),
              "the queue's server at 127.0.0.1:" + std::to_string(server.port()) + " asks for user lt's password, and "
                  "there is no " + home.file(".pgpass") + ": make it with the line " + line + "PASSWORD, mode 600, "
                  "or set PGPASSWORD");
    std::ofstream(home.file(".pgpass")) << line << "secret\n";
    ::chmod(home.file(".pgpass").c_str(), 0600);
    EXPECT_EQ(errorOf([&] { PgConnection c(lt); }), "");
}
