// What the queue costs a line: a list of LINES instant pages (5 links
// each), then a crawl of as many lines, worked by 1, 4, 16 and 64 light
// processes (LightProcess: linktrawl's search and queue loop on made-up
// pages, JOBS at once (8), each after 0 to DELAY ms (0), each process
// forked, each with its list; COUNTS processes, "1,4,16,64") on a
// PostgreSQL server of its own with fsync on (or the one at ADDRESS).
// Prints lines/s from the processes' start to their end, the server's
// transactions a line, and the rate of --collect.
#include "LightProcess.h"
#include "crawl/CrawlScope.h"
#include "crawl/FakeSiteGraph.h"
#include "queue/SharedFrontier.h"
#include "support/PgTestServer.h"

#include <chrono>
#include <cstdio>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace lt;
using namespace lt::test;

namespace {

using Clock = std::chrono::steady_clock;

// Seconds since t as a double, read from the steady clock so that a change of the wall clock
// cannot skew a run's time.
double secondsSince(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

PageOutcome instantPage(const std::string& address)
{
    PageOutcome o{address, {}, std::nullopt};
    for (int k = 0; k < 5; ++k)
        o.links.push_back(address + "/" + std::to_string(k));
    return o;
}

// CPU seconds of the server at dataDir: the postmaster's, its children's
// that ended, and those of the children alive.
double serverCpu(const std::string& dataDir)
{
    // With a server given by ADDRESS there is no data directory, so both readings are 0 and the
    // server column of every run prints 0.
    if (dataDir.empty())
        return 0;
    long postmaster = 0;
    // The leading number of postmaster.pid is the postmaster's pid; if the file cannot be read,
    // postmaster stays 0.
    std::ifstream(dataDir + "/postmaster.pid") >> postmaster;
    // The times in /proc/<pid>/stat are in clock ticks; dividing by this gives seconds.
    const double tick = static_cast<double>(::sysconf(_SC_CLK_TCK));
    double total = 0;
    DIR* proc = ::opendir("/proc");
    // Every /proc entry is tried; one with no readable stat line, or none holding a ')', is
    // skipped.
    while (const dirent* e = proc ? ::readdir(proc) : nullptr) {
        std::ifstream in(std::string("/proc/") + e->d_name + "/stat");
        std::string text;
        if (!std::getline(in, text) || text.rfind(')') == std::string::npos)
            continue;
        // The command name sits in parentheses and may hold spaces or ')', so fields are split
        // after the last ')', with +2 skipping the ") ". That makes v[0] the state, v[1] the
        // parent pid and v[11] to v[14] utime, stime, cutime and cstime.
        std::istringstream f(text.substr(text.rfind(')') + 2));
        std::vector<std::string> v;
        for (std::string x; f >> x;)
            v.push_back(x);
        const long pid = std::atol(e->d_name), ppid = std::atol(v.at(1).c_str());
        // The postmaster counts its own time plus that of the children it has waited for, while a
        // live child counts only its own. A backend that ended during the run is therefore counted
        // once, through the postmaster.
        if (pid == postmaster)
            total += (std::stod(v.at(11)) + std::stod(v.at(12)) + std::stod(v.at(13)) + std::stod(v.at(14))) / tick;
        else if (ppid == postmaster)
            total += (std::stod(v.at(11)) + std::stod(v.at(12))) / tick;
    }
    if (proc)
        ::closedir(proc);
    return total;
}

// CPU seconds of this process's children that ended and were waited for. bench waits for all its
// forks before the second reading, so the difference covers exactly that run's processes.
double childrenCpu()
{
    rusage u{};
    ::getrusage(RUSAGE_CHILDREN, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec)
        + static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Committed transactions of the current database; the difference across a run gives the
// transactions per line.
std::int64_t commits(const std::string& address)
{
    PgConnection c(address);
    return c.exec("SELECT xact_commit FROM pg_stat_database WHERE datname = current_database()").integer(0, 0);
}

// How each LightProcess loads its pages: jobs at once, each after up to maxDelayMs. main fills
// these from the JOBS and DELAY arguments.
struct Pages {
    int jobs = 8;
    Ms maxDelayMs = 0;
};

// One measured run: forks the processes on one list under one run name, waits for them all, then
// reads back every line stored under that name.
void bench(const std::string& address, const std::string& dataDir, const std::string& name,
           const std::vector<std::string>& list, FrontierSettings crawl, int processes, const MadeUpPage& page,
           const LinkScope* scope, Pages pages)
{
    RunSettings s;
    s.name = name;
    s.options = name;
    s.crawl = crawl;
    // All three readings are taken before the first fork, so they cover the children's work and
    // nothing of the collection after it.
    const std::int64_t before = commits(address);
    const double serverBefore = serverCpu(dataDir), processesBefore = childrenCpu();
    const Clock::time_point start = Clock::now();
    std::vector<pid_t> children;
    for (int p = 0; p < processes; ++p) {
        // Each child gets its own label, "bench:" plus p, and p again as a number.
        const pid_t pid = ::fork();
        if (pid == 0) {
            try {
                LightProcess{address, s, "bench:" + std::to_string(p), list, page, pages.jobs, pages.maxDelayMs,
                             static_cast<std::uint64_t>(p), scope}
                    .run();
            } catch (const std::exception& e) {
                // _exit rather than exit, so the child runs no exit handlers and flushes none of
                // the stdio buffers copied from the parent.
                std::fprintf(stderr, "process %d: %s\n", p, e.what());
                ::_exit(1);
            }
            ::_exit(0);
        }
        children.push_back(pid);
    }
    for (pid_t c : children) {
        int status = 0;
        ::waitpid(c, &status, 0);
        // A child that crashed or exited non-zero is only reported. The run still prints, with the
        // lines that were actually collected.
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            std::fprintf(stderr, "a process failed\n");
    }
    // Work time runs from before the first fork to the last waitpid, so it includes the processes'
    // start-up.
    const double work = secondsSince(start);
    const double serverSeconds = serverCpu(dataDir) - serverBefore, processSeconds = childrenCpu() - processesBefore;
    const std::int64_t transactions = commits(address) - before;
    // Collection gets a session of its own and its own clock. The number of lines it reads, not
    // the list's size, is what every per-line figure divides by.
    PgSession session(address);
    const Clock::time_point collectStart = Clock::now();
    ResultCollector collector(session, name);
    LineNumber collected = 0;
    std::size_t bytes = 0;
    while (const std::optional<CollectedLine> l = collector.next()) {
        ++collected;
        bytes += l->output.size() + l->report.size();
    }
    const double collect = secondsSince(collectStart);
    const double lines = static_cast<double>(collected);
    // The label is "crawl" when the frontier settings allow depth; "es" and its two-space twin
    // keep the columns aligned for 1 and for many processes.
    std::printf("%-5s %2d process%s: %lld lines in %.2f s, %6.0f lines/s; CPU a line: %.3f ms the processes, "
                "%.3f ms the server; %.3f transactions a line; collected at %.0f lines/s (%.1f MB)\n",
                crawl.maxDepth > 0 ? "crawl" : "list", processes, processes > 1 ? "es" : "  ",
                static_cast<long long>(collected), work, lines / work, processSeconds * 1000 / lines,
                serverSeconds * 1000 / lines, double(transactions) / lines, lines / collect, double(bytes) / 1e6);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    // Arguments by position: LINES, ADDRESS, ONLY ("list" or "crawl"; empty runs both), JOBS,
    // DELAY, COUNTS.
    const LineNumber lines = argc > 1 ? std::stoll(argv[1]) : 20000;
    std::unique_ptr<PgTestServer> server;
    std::string address = argc > 2 ? argv[2] : "", dataDir;
    if (address.empty()) {
        // dataDir is only set here, so the server's CPU is only measured for a server this program
        // started.
        server = std::make_unique<PgTestServer>(true, 100);
        address = server->address();
        dataDir = server->dataDir();
    }
    const std::string only = argc > 3 ? argv[3] : "";
    const Pages pages{argc > 4 ? std::stoi(argv[4]) : 8, argc > 5 ? std::stoll(argv[5]) : 0};
    std::vector<int> counts;
    std::istringstream countsText(argc > 6 ? argv[6] : "1,4,16,64");
    for (std::string n; std::getline(countsText, n, ',');)
        counts.push_back(std::stoi(n));
    // The pid prefix and the run counter, which carries on from the list runs into the crawl runs,
    // give every run a name of its own, even on a shared server.
    const std::string tag = std::to_string(::getpid()) + "-";
    std::vector<std::string> list;
    for (LineNumber n = 1; n <= lines; ++n)
        list.push_back("http://a.example/p/" + std::to_string(n));
    int run = 0;
    for (int processes : counts)
        if (only.empty() || only == "list")
            bench(address, dataDir, tag + "list" + std::to_string(++run), list, {}, processes, instantPage, nullptr,
                  pages);
    // The site graph has twice LINES pages.
    const FakeSiteGraph graph({static_cast<std::uint64_t>(lines) * 2, 12, 0, 42});
    const LinkScope scope(Scope::Site, AddressFilter({}, {}));
    // A crawl page is looked up in the graph by its crawl key. Its links come back as the graph
    // gives them, and a page with no final address becomes an error instead.
    const MadeUpPage crawlPage = [&](const std::string& address) {
        const FakeSiteGraph::Page p = graph.visit(crawlKeyOf(address));
        PageOutcome o;
        if (p.finalAddress)
            o = PageOutcome{*p.finalAddress, p.links, std::nullopt};
        else
            o.error = "too many redirects";
        return o;
    };
    for (int processes : counts)
        if (only.empty() || only == "crawl")
            bench(address, dataDir, tag + "crawl" + std::to_string(++run), {graph.address(1)}, {50, lines}, processes,
                  crawlPage, &scope, pages);
}
