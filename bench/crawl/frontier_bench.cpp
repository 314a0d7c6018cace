// The frontier alone on a made-up web: a crawl of PAGES lines from one
// list line, breadth first, every page's links delivered, a commit every
// 1,000 lines as checkpoints come. Prints the time in the frontier's calls
// (links made and normalized outside it), pages/s, links/s and the peak
// resident memory, which must not grow with PAGES.
#include "ProcessMemory.h"
#include "crawl/CrawlScope.h"
#include "crawl/FakeSiteGraph.h"
#include "crawl/SqliteFrontier.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>

using namespace lt;

namespace {

} // namespace

int main(int argc, char** argv)
{
    const LineNumber pages = argc > 1 ? std::stoll(argv[1]) : 100000;
    const std::string folder = argc > 2 ? argv[2] : "/tmp";
    const std::string file = folder + "/frontier_bench_" + std::to_string(::getpid()) + ".sqlite";
    const test::FakeSiteGraph graph({static_cast<std::uint64_t>(pages) * 2, 12, 0, 42});
    const LinkScope scope(Scope::Site, AddressFilter({}, {}));
    using Clock = std::chrono::steady_clock;
    Clock::duration inFrontier{};
    std::size_t links = 0;
    {
        SqliteFrontier f(file, {1000000, pages});
        auto timed = [&](auto&& call) {
            const auto t0 = Clock::now();
            call();
            inFrontier += Clock::now() - t0;
        };
        timed([&] { f.addListLine(1, graph.address(0)); f.endList(); });
        const std::vector<CrawlAddress> seed = seedAddresses(graph.address(0), "");
        for (LineNumber n = 1;; ++n) {
            LineAnswer a;
            timed([&] { a = f.line(n); });
            if (a.state != LineState::Known)
                break;
            const test::FakeSiteGraph::Page page = graph.visit(a.line.key);
            const std::vector<CrawlAddress> followed = scope.followed(seed, page.links);
            links += followed.size();
            timed([&] {
                f.deliver(n, page.finalAddress, followed);
                if (n % 1000 == 0)
                    f.commit(n);
            });
        }
        timed([&] { f.commit(f.delivered()); });
        const double s = std::chrono::duration<double>(inFrontier).count();
        std::printf("lines %lld  links delivered %zu  frontier %.2f s  %.0f pages/s  %.0f links/s\n",
                    static_cast<long long>(f.lineCount()), links, s, f.lineCount() / s, links / s);
    }
    std::ifstream db(file, std::ios::ate | std::ios::binary);
    std::printf("peak resident %ld KiB, PSS at the end %ld KiB  database %lld KiB\n", bench::statusKiB("VmHWM:"),
                bench::pssKiB(),
                static_cast<long long>(db.tellg()) / 1024);
    for (const char* end : {"", "-wal", "-shm"})
        std::remove((file + end).c_str());
    return 0;
}
