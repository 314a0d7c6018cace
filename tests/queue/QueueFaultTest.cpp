// Runs that meet faults: processes killed mid-page, the server restarted
// as after a power cut; and a crawl over three processes meeting the one or
// the other, against one process alone on the same made-up web.
#include "QueueFixture.h"
#include "support/TempDir.h"

#include <signal.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>

using namespace lt;
using namespace lt::test;

namespace {

// A process of its own; it ends with the run.
pid_t forkProcess(const LightProcess& p)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        try {
            p.run();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s: %s\n", p.name.c_str(), e.what());
            ::_exit(1);
        }
        ::_exit(0);
    }
    return pid;
}

// Three processes, of which `kills` are killed at random moments (mostly
// mid-page), each replaced at once, as is one its page kills; returns when
// the run is done.
void workWithKills(LightProcess p, std::mt19937_64& rng, int kills)
{
    std::vector<pid_t> processes;
    int started = 0;
    const auto next = [&] {
        p.name = "w:" + std::to_string(started++);
        p.seed = rng();
        return forkProcess(p);
    };
    while (started < 3)
        processes.push_back(next());
    for (int kill = 0; kill < kills; ++kill) {
        std::this_thread::sleep_for(std::chrono::milliseconds(30 + rng() % 300));
        const std::size_t victim = rng() % processes.size();
        ::kill(processes[victim], SIGKILL);
        ::waitpid(processes[victim], nullptr, 0);
        processes[victim] = next();
    }
    for (std::size_t i = 0; i < processes.size();) {
        int status = 0;
        ::waitpid(processes[i], &status, 0);
        if (WIFSIGNALED(status)) {
            processes[i] = next();
            continue;
        }
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        ++i;
    }
}

// Three processes on threads, the server restarted once all are in.
void workWithRestarts(LightProcess p, PgTestServer& server, std::mt19937_64& rng, int restarts)
{
    std::vector<std::thread> processes;
    std::atomic<int> joined = 0;
    p.joined = [&] { ++joined; };
    for (int w = 0; w < 3; ++w) {
        p.name = "w:" + std::to_string(w);
        p.seed = rng();
        processes.emplace_back([p] {
            try {
                p.run();
            } catch (const std::exception& e) {
                ADD_FAILURE() << p.name << ": " << e.what();
            }
        });
    }
    // A process that cannot reach the server at its start is refused at
    // once: the restarts come once all are in.
    while (joined < 3)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    for (int i = 0; i < restarts; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100 + rng() % 400));
        server.restart();
    }
    for (std::thread& t : processes)
        t.join();
}

} // namespace

TEST(QueueFaults, ProcessesKilledMidPageOrByTheirPageEveryLineWrittenOnce)
{
    std::mt19937_64 rng(testSeed(23));
    std::vector<std::string> list = madeUpList(rng, 700);
    // It kills its process at once: before its try is committed.
    const std::string killer = "http://killer.example/";
    list[rng() % 400] = killer;
    PgTestServer server;
    RunSettings settings = runSettings("kills");
    settings.maxTries = 3;
    const MadeUpPage refused = [&](const std::string& a) { return a == killer ? PageOutcome{} : listPage(a); };
    LightProcess p = listProcess(server.address(), settings, "", list, 0, 8);
    p.page = [&](const std::string& a) {
        if (a == killer)
            ::raise(SIGKILL);
        return refused(a);
    };
    workWithKills(p, rng, 6);
    // It alone is given up; the lines that died beside it are read.
    const PgResult gone = PgConnection(server.address()).exec("SELECT address FROM lt_done WHERE given_up");
    ASSERT_EQ(gone.rows(), 1);
    EXPECT_EQ(gone.bytes(0, 0), killer);
    const RunBytes alone = aloneBytes(list, refused, 3);
    const RunBytes collected = collectedBytes(server.address(), "kills");
    EXPECT_EQ(collected.output, alone.output);
    const auto others = [&](const std::string& report) {
        std::string kept, l;
        for (std::istringstream in(report); std::getline(in, l);)
            kept += l.find(killer) == std::string::npos ? l + "\n" : "";
        return kept;
    };
    EXPECT_EQ(others(collected.report), others(alone.report));
}

TEST(QueueFaults, TheServerRestartedMidRunEveryLineWrittenOnce)
{
    std::mt19937_64 rng(testSeed(31));
    const std::vector<std::string> list = madeUpList(rng, 1500);
    PgTestServer server;
    workWithRestarts(listProcess(server.address(), runSettings("restarts"), "", list, 0, 2), server, rng, 3);
    EXPECT_EQ(collectedBytes(server.address(), "restarts"), aloneBytes(list, listPage, 3));
}

TEST(QueueFaults, ACrawlOverThreeProcessesKilledOrCutOffWritesTheCrawlOfOne)
{
    for (std::uint64_t seed = testSeed(5), end = seed + 4; seed < end; ++seed) {
        std::mt19937_64 rng(seed);
        const FakeCrawl site{FakeSiteGraph({200 + rng() % 300, 1 + static_cast<int>(rng() % 6), 0, seed}),
                             LinkScope(rng() % 3 ? Scope::Site : Scope::Any, AddressFilter({}, {"/p/\\d*7$"}))};
        const FrontierSettings crawl{1 + static_cast<int>(rng() % 3), rng() % 3 ? 0 : LineNumber(20 + rng() % 200)};
        std::vector<std::string> list = {site.graph.address(0), site.graph.spelled(0, 1), "ftp://files.example/x",
                                         site.graph.address(3), site.graph.other(3), site.graph.spelled(4, 3)};
        for (int i = 0, n = static_cast<int>(rng() % 12); i < n; ++i)
            list.push_back(site.graph.spelled(rng() % 400, rng()));
        std::shuffle(list.begin() + 1, list.end(), rng);
        TempDir dir;
        const RunBytes alone = aloneBytes(list, site.page(), 3, &site.scope, crawl, dir.file("crawl.sqlite"));

        PgTestServer server;
        RunSettings settings = runSettings("crawl", crawl);
        settings.listBatch = 2; // lines found while the list is read wait for its end
        LightProcess p{server.address(), settings, "", list, site.page(), 3, 2, 0, &site.scope};
        if (seed % 2) {
            p.maxDelayMs = 8;
            workWithKills(p, rng, 3);
        } else {
            // Deliveries in flight are lost or not: each is applied once.
            workWithRestarts(p, server, rng, 1);
        }
        ASSERT_EQ(collectedBytes(server.address(), "crawl"), alone) << "seed " << seed;
    }
}
