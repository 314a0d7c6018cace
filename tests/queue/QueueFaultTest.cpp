// Runs that meet faults: workers killed mid-page, the server restarted as
// after a power cut; and a crawl over three workers meeting the one or the
// other, against SqliteFrontier alone on the same made-up web.
#include "QueueFixture.h"
#include "crawl/SqliteFrontier.h"
#include "support/TempDir.h"

#include <signal.h>

using namespace lt;
using namespace lt::test;

namespace {

using Read = std::function<LineResult(const CrawlLine&)>;

// A worker in a process of its own; it ends with the run.
pid_t forkWorker(const std::string& address, const RunSettings& s, const std::string& who,
                 const std::vector<std::string>& list, const Read& read, std::uint64_t seed)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        try {
            work(address, s, who, list, read, seed, 8);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s: %s\n", who.c_str(), e.what());
            ::_exit(1);
        }
        ::_exit(0);
    }
    return pid;
}

// Three workers, of which `kills` are killed at random moments (mostly
// mid-page), each replaced at once; returns when the run is done.
void workWithKills(const std::string& address, const RunSettings& s, const std::vector<std::string>& list,
                   const Read& read, std::mt19937_64& rng, int kills)
{
    std::vector<pid_t> workers;
    int started = 0;
    for (; started < 3; ++started)
        workers.push_back(forkWorker(address, s, "w:" + std::to_string(started), list, read, rng()));
    for (int kill = 0; kill < kills; ++kill) {
        std::this_thread::sleep_for(std::chrono::milliseconds(30 + rng() % 300));
        const std::size_t victim = rng() % workers.size();
        ::kill(workers[victim], SIGKILL);
        ::waitpid(workers[victim], nullptr, 0);
        workers[victim] = forkWorker(address, s, "w:" + std::to_string(started++), list, read, rng());
    }
    for (pid_t w : workers) {
        int status = 0;
        ::waitpid(w, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
}

} // namespace

TEST(QueueFaults, WorkersKilledMidPageEveryLineWrittenOnce)
{
    std::mt19937_64 rng(testSeed(23));
    const std::vector<std::string> list = madeUpList(rng, 700);
    PgTestServer server;
    workWithKills(server.address(), runSettings("kills"), list, readListLine, rng, 6);
    EXPECT_EQ(collect(server.address(), "kills"), expectedOfList(list));
}

TEST(QueueFaults, TheServerRestartedMidRunEveryLineWrittenOnce)
{
    std::mt19937_64 rng(testSeed(31));
    const std::vector<std::string> list = madeUpList(rng, 1500);
    PgTestServer server;
    std::vector<std::thread> workers;
    std::atomic<int> joined = 0;
    for (int w = 0; w < 3; ++w)
        workers.emplace_back(work, server.address(), runSettings("restarts"), "w:" + std::to_string(w), list,
                             readListLine, rng(), 2, &joined);
    // A process that cannot reach the server at its start is refused at
    // once: the restarts come once all are in.
    while (joined < 3)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    for (int i = 0; i < 3; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100 + rng() % 400));
        server.restart();
    }
    for (std::thread& t : workers)
        t.join();
    EXPECT_EQ(collect(server.address(), "restarts"), expectedOfList(list));
}

TEST(QueueFaults, ACrawlOverThreeWorkersKilledOrCutOffIsNumberedAsSqliteFrontierAlone)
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

        // One process alone, delivering in line order.
        TempDir dir;
        SqliteFrontier alone(dir.file("crawl.sqlite"), crawl);
        LineNumber n = 0;
        for (const std::string& a : list)
            if (!alone.addListLine(++n, a))
                break;
        alone.endList();
        std::vector<std::string> expected;
        for (n = 1; alone.line(n).state == LineState::Known; ++n) {
            const CrawlLine l = alone.line(n).line;
            const LineResult r = site.read(l);
            const LineNumber same = alone.deliver(n, r.finalAddress, r.links).sameAs;
            expected.push_back(std::to_string(n) + " " + l.address + " d" + std::to_string(l.depth) + " from "
                               + std::to_string(l.from) + " seed " + std::to_string(l.seed)
                               + (same ? " same as " + std::to_string(same) : "\n" + r.output + r.report));
        }

        PgTestServer server;
        RunSettings settings = runSettings("crawl", crawl);
        settings.listBatch = 2; // lines found while the list is read wait for its end
        const Read read = [&](const CrawlLine& l) { return site.read(l); };
        if (seed % 2) {
            workWithKills(server.address(), settings, list, read, rng, 3);
        } else {
            std::vector<std::thread> workers;
            std::atomic<int> joined = 0;
            for (int w = 0; w < 3; ++w)
                workers.emplace_back(work, server.address(), settings, "w:" + std::to_string(w), list, read, rng(),
                                     2, &joined);
            while (joined < 3)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            // Deliveries in flight are lost or not: each is applied once.
            std::this_thread::sleep_for(std::chrono::milliseconds(rng() % 300));
            server.restart();
            for (std::thread& t : workers)
                t.join();
        }
        ASSERT_EQ(collect(server.address(), "crawl"), expected) << "seed " << seed;
    }
}
