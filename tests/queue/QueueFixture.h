#pragma once
// A run on a real PostgreSQL server of its own, worked by processes that
// read made-up pages: a list line's page is a function of its address, a
// crawl's pages those of FakeSiteGraph.
#include "crawl/CrawlScope.h"
#include "crawl/FakeSiteGraph.h"
#include "queue/ListLoader.h"
#include "queue/PgSession.h"
#include "queue/QueueWorker.h"
#include "queue/ResultCollector.h"
#include "support/PgTestServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <thread>

namespace lt::test {

inline const ReconnectPolicy::Rules kQuickReconnect{50, 500, 60000};

// The seed of a test: LT_SEED, or the test's own; printed, to run it again.
inline std::uint64_t testSeed(std::uint64_t own)
{
    const char* s = std::getenv("LT_SEED");
    const std::uint64_t seed = s ? std::strtoull(s, nullptr, 10) : own;
    std::printf("seed %llu (LT_SEED=%llu to run it again)\n", static_cast<unsigned long long>(seed),
                static_cast<unsigned long long>(seed));
    return seed;
}

inline RunSettings runSettings(const std::string& name, FrontierSettings crawl = {})
{
    RunSettings s;
    s.name = name;
    s.options = "text;depth=" + std::to_string(crawl.maxDepth);
    s.description = "--format text\n--depth " + std::to_string(crawl.maxDepth) + "\n";
    s.crawl = crawl;
    s.leaseMs = 1500;
    s.maxTries = 50;
    return s;
}

// What a process makes of a list line, from its address alone.
inline LineResult readListLine(const CrawlLine& l)
{
    const std::uint64_t h = std::hash<std::string>{}(l.address);
    LineResult r;
    r.line = l.number;
    r.outcome = l.address.empty() ? LineOutcome::Skipped : h % 7 ? LineOutcome::Read : LineOutcome::Failed;
    for (std::uint64_t k = 0; r.outcome == LineOutcome::Read && k < h % 4; ++k)
        r.output += l.address + "/" + std::to_string(k) + "\n";
    r.report = std::to_string(l.number) + " " + l.address + "\n";
    return r;
}

// What a process makes of a crawl's line: its followed links, in scope.
struct FakeCrawl {
    FakeSiteGraph graph;
    LinkScope scope;
    LineResult read(const CrawlLine& l) const
    {
        LineResult r;
        r.line = l.number;
        r.outcome = LineOutcome::Skipped;
        if (l.sameAs || l.key.empty())
            return r;
        const FakeSiteGraph::Page p = graph.visit(l.key);
        r.outcome = p.finalAddress ? LineOutcome::Read : LineOutcome::Failed;
        r.finalAddress = p.finalAddress;
        if (p.finalAddress)
            r.links = scope.followed(seedAddresses(l.seedAddress, l.seedFinal), p.links);
        for (const CrawlAddress& a : r.links)
            r.output += a.key + "\n";
        r.report = l.address + " " + p.finalAddress.value_or("-") + "\n";
        return r;
    }
};

// One process: joins, loads its list (or checks it), and works until the
// run is done, each page taking up to maxDelayMs.
inline void work(const std::string& address, const RunSettings& s, const std::string& who,
                 const std::vector<std::string>& list, const std::function<LineResult(const CrawlLine&)>& read,
                 std::uint64_t seed, int maxDelayMs = 3, std::atomic<int>* joined = nullptr)
{
    PgSession session(address, kQuickReconnect);
    const RunMember m = joinRun(session, s, who);
    if (joined)
        ++*joined;
    std::size_t i = 0;
    ListLoader loader(session, m, [&]() -> std::optional<std::string> {
        return i < list.size() ? std::optional(list[i++]) : std::nullopt;
    });
    LineClaims claims(session, m);
    std::mt19937_64 rng(seed);
    QueueWorker worker(claims, [&](const ClaimedLine& c) {
        std::this_thread::sleep_for(std::chrono::milliseconds(rng() % (maxDelayMs + 1)));
        return read(c.line);
    }, &loader, 4, 20);
    worker.run();
}

// The run's lines as --collect gives them: "number address depth from seed
// [same as M | given up]" and, for a line of its own, its bytes.
inline std::vector<std::string> collect(const std::string& address, const std::string& run)
{
    PgSession session(address, kQuickReconnect);
    std::unique_ptr<ResultCollector> made;
    for (int i = 0; !made; ++i) { // the workers may not have begun the run yet
        try {
            made = std::make_unique<ResultCollector>(session, run, 1, 20);
        } catch (const Error&) {
            if (i == 500)
                throw;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    ResultCollector& c = *made;
    std::vector<std::string> lines;
    while (const std::optional<CollectedLine> l = c.next()) {
        const CrawlLine& cl = l->line;
        EXPECT_EQ(cl.number, LineNumber(lines.size()) + 1);
        lines.push_back(std::to_string(cl.number) + " " + cl.address + " d" + std::to_string(cl.depth) + " from "
                        + std::to_string(cl.from) + " seed " + std::to_string(cl.seed)
                        + (cl.sameAs      ? " same as " + std::to_string(cl.sameAs)
                           : l->givenUp ? " given up"
                                        : "\n" + l->output + l->report));
    }
    return lines;
}

// The same for a list read by one process alone.
inline std::vector<std::string> expectedOfList(const std::vector<std::string>& list)
{
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < list.size(); ++i) {
        CrawlLine l;
        l.number = LineNumber(i) + 1;
        l.address = list[i];
        const LineResult r = readListLine(l);
        lines.push_back(std::to_string(l.number) + " " + l.address + " d0 from 0 seed " + std::to_string(l.number)
                        + "\n" + r.output + r.report);
    }
    return lines;
}

inline std::vector<std::string> madeUpList(std::mt19937_64& rng, std::size_t n)
{
    std::vector<std::string> list;
    for (std::size_t i = 0; i < n; ++i)
        list.push_back(
            rng() % 50 ? "http://h" + std::to_string(rng() % 9) + ".example/" + std::to_string(rng() % 100000) : "");
    return list;
}

} // namespace lt::test
