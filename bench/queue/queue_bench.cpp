// What the queue costs a line: a list of LINES instant pages (5 links
// each), then a crawl of as many lines, worked by 1 and by 4 processes
// (threads, each with its own connection, claiming 8 lines at a time),
// committing each line, or the 8 together, on a PostgreSQL server of its
// own with fsync on (or the one at ADDRESS). Prints lines/s for the work,
// the list's loading and the collect.
#include "crawl/CrawlScope.h"
#include "crawl/FakeSiteGraph.h"
#include "queue/ListLoader.h"
#include "queue/PgSession.h"
#include "queue/QueueWorker.h"
#include "queue/ResultCollector.h"
#include "support/PgTestServer.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>
#include <unistd.h>

using namespace lt;

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

LineResult instantPage(const CrawlLine& l)
{
    LineResult r;
    r.line = l.number;
    r.finalAddress = l.address;
    for (int k = 0; k < 5; ++k)
        r.output += "{\"line\":" + std::to_string(l.number) + ",\"link\":\"" + l.address + "/" + std::to_string(k)
            + "\"}\n";
    r.report = "{\"line\":" + std::to_string(l.number) + ",\"outcome\":\"read\"}\n";
    return r;
}

void bench(const std::string& address, const std::string& name, FrontierSettings crawl, LineNumber lines,
           int processes, bool commitEach, const std::function<LineResult(const CrawlLine&)>& read)
{
    RunSettings s;
    s.name = name;
    s.options = name;
    s.crawl = crawl;
    PgSession session(address);
    const RunMember m = joinRun(session, s, "bench:load");
    LineNumber n = 0;
    const LineNumber listLines = crawl.maxDepth > 0 ? 1 : lines;
    const Clock::time_point loadStart = Clock::now();
    ListLoader(session, m, [&]() -> std::optional<std::string> {
        if (n >= listLines)
            return std::nullopt;
        return "http://a.example/p/" + std::to_string(++n);
    }).loadAll();
    const double load = secondsSince(loadStart);
    const Clock::time_point start = Clock::now();
    std::vector<std::thread> workers;
    for (int w = 0; w < processes; ++w) {
        workers.emplace_back([&, w] {
            PgSession own(address);
            LineClaims claims(own, joinRun(own, s, "bench:" + std::to_string(w)));
            QueueWorker worker(claims, [&](const ClaimedLine& c) { return read(c.line); }, nullptr, 8, 5);
            worker.commitEach(commitEach);
            worker.run();
        });
    }
    for (std::thread& t : workers)
        t.join();
    const double work = secondsSince(start);
    const Clock::time_point collectStart = Clock::now();
    ResultCollector collector(session, name);
    LineNumber collected = 0;
    std::size_t bytes = 0;
    while (const std::optional<CollectedLine> l = collector.next()) {
        ++collected;
        bytes += l->output.size() + l->report.size();
    }
    const double collect = secondsSince(collectStart);
    std::printf("%-5s %d process%s, a commit %s: %lld lines worked at %.0f lines/s (%.2f ms a line a process); ",
                crawl.maxDepth > 0 ? "crawl" : "list", processes, processes > 1 ? "es" : "",
                commitEach ? "a line" : "a claim of 8", (long long)collected, double(collected) / work,
                work * 1000 * processes / double(collected));
    if (listLines > 1)
        std::printf("list loaded at %.0f lines/s; ", double(listLines) / load);
    std::printf("collected at %.0f lines/s (%.1f MB)\n", double(collected) / collect, double(bytes) / 1e6);
}

} // namespace

int main(int argc, char** argv)
{
    const LineNumber lines = argc > 1 ? std::stoll(argv[1]) : 10000;
    std::unique_ptr<test::PgTestServer> server;
    std::string address = argc > 2 ? argv[2] : "";
    if (address.empty()) {
        server = std::make_unique<test::PgTestServer>(true);
        address = server->address();
    }
    const std::string only = argc > 3 ? argv[3] : "";
    const std::string tag = std::to_string(::getpid()) + "-";
    int run = 0;
    for (bool each : {true, false})
        for (int processes : {1, 4})
            if (only.empty() || only == "list")
                bench(address, tag + "list" + std::to_string(++run), {}, lines, processes, each, instantPage);
    const test::FakeSiteGraph graph({static_cast<std::uint64_t>(lines) * 2, 12, 0, 42});
    const LinkScope scope(Scope::Site, AddressFilter({}, {}));
    const auto crawlPage = [&](const CrawlLine& l) {
        LineResult r = instantPage(l);
        const test::FakeSiteGraph::Page p = graph.visit(l.key);
        r.finalAddress = p.finalAddress;
        if (p.finalAddress)
            r.links = scope.followed(seedAddresses(l.seedAddress, l.seedFinal), p.links);
        return r;
    };
    for (bool each : {true, false})
        for (int processes : {1, 4})
            if (only.empty() || only == "crawl")
                bench(address, tag + "crawl" + std::to_string(++run), {50, lines}, lines, processes, each, crawlPage);
}
