#pragma once
// A run on a real PostgreSQL server of its own, worked by processes that
// run linktrawl's loop on made-up pages (LightProcess): a list line's page
// is a function of its address, a crawl's pages those of FakeSiteGraph.
#include "crawl/CrawlScope.h"
#include "crawl/FakeSiteGraph.h"
#include "queue/LightProcess.h"
#include "queue/SharedFrontier.h"
#include "support/PgTestServer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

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
    s.options = "jsonl;depth=" + std::to_string(crawl.maxDepth);
    s.description = "--format jsonl\n--depth " + std::to_string(crawl.maxDepth) + "\n";
    s.crawl = crawl;
    s.leaseMs = 1500;
    s.maxTries = 50;
    return s;
}

// A list line's page, from its address alone: some fail, some redirect,
// each shows up to three links.
inline PageOutcome listPage(const std::string& address)
{
    const std::uint64_t h = std::hash<std::string>{}(address);
    PageOutcome o;
    if (h % 7 == 0) {
        o.error = "connection refused";
        return o;
    }
    o.location = h % 5 == 0 ? address + "?moved" : address;
    for (std::uint64_t k = 0; k < h % 4; ++k)
        o.links.push_back(address + "/" + std::to_string(k));
    return o;
}

// A crawl's pages and what it follows.
struct FakeCrawl {
    FakeSiteGraph graph;
    LinkScope scope;
    MadeUpPage page() const
    {
        return [this](const std::string& address) {
            const FakeSiteGraph::Page p = graph.visit(crawlKeyOf(address));
            PageOutcome o;
            if (!p.finalAddress)
                o.error = "too many redirects";
            else
                o = PageOutcome{*p.finalAddress, p.links, std::nullopt};
            return o;
        };
    }
};

inline std::vector<std::string> madeUpList(std::mt19937_64& rng, std::size_t n)
{
    std::vector<std::string> list;
    for (std::size_t i = 0; i < n; ++i)
        list.push_back(
            rng() % 50 ? "http://h" + std::to_string(rng() % 9) + ".example/" + std::to_string(rng() % 100000) : "");
    return list;
}

inline LightProcess listProcess(const std::string& address, const RunSettings& s, const std::string& name,
                                const std::vector<std::string>& list, std::uint64_t seed, Ms maxDelayMs = 3)
{
    return LightProcess{address, s, name, list, listPage, 3, maxDelayMs, seed};
}

} // namespace lt::test
