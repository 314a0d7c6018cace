#pragma once
// A process of a queue run as linktrawl runs one, without a browser: its
// search (ParallelSearch) reads made-up pages in its slots, each after a
// delay, its lines claimed and committed by its QueueMember, on a loop of
// its own; what the same search writes alone; and what --collect writes.
#include "TaskLoop.h"
#include "crawl/SqliteFrontier.h"
#include "parallel/CrawlSource.h"
#include "parallel/ParallelSearch.h"
#include "queue/QueueMember.h"
#include "queue/ResultCollector.h"
#include "search/MemoryOptions.h"

#include <random>
#include <stdexcept>

namespace lt::test {

using MadeUpPage = std::function<PageOutcome(const std::string& address)>;

// Slots whose pages come on the loop, page(address) after 0 to maxDelayMs.
class MadeUpSlots : public PageSlots {
public:
    MadeUpSlots(int slots, TaskLoop& loop, MadeUpPage page, Ms maxDelayMs, std::uint64_t seed)
        : slots_(slots), loop_(loop), page_(std::move(page)), maxDelayMs_(maxDelayMs), rng_(seed)
    {
    }
    int slotCount() const override { return slots_; }
    void load(int slot, const std::string& address, Reading) override
    {
        const Ms delay = maxDelayMs_ ? static_cast<Ms>(rng_() % static_cast<std::uint64_t>(maxDelayMs_ + 1)) : 0;
        loop_.after(delay, [this, slot, address] { done_(slot, page_(address)); });
    }
    void setDoneHandler(DoneHandler handler) override { done_ = std::move(handler); }

private:
    int slots_;
    TaskLoop& loop_;
    MadeUpPage page_;
    Ms maxDelayMs_;
    std::mt19937_64 rng_;
    DoneHandler done_;
};

// The search's pages and lines to a LineSink, as linktrawl's run passes them.
class SinkOf : public ParallelSearchSink {
public:
    explicit SinkOf(LineSink& sink) : sink_(sink) {}
    bool closed = false;
    void pageHarvested(std::int64_t line, const std::string& location, const std::vector<std::string>& accepted,
                       const std::vector<std::string>& texts) override
    {
        sink_.page(line, location, accepted, texts);
    }
    void pageUnreadable(std::int64_t, const std::string&, const std::string&) override {}
    void lineEnded(const LineRecord& record) override { sink_.ended(record); }
    void searchEnded() override
    {
        sink_.close([this] { closed = true; });
    }

private:
    LineSink& sink_;
};

// The output and the report, as --collect and a process alone write them.
struct RunBytes {
    std::string output, report;
    bool operator==(const RunBytes&) const = default;
};

// The jsonl records of a run alone, kept in memory.
class BytesSink : public LineSink {
public:
    RunBytes bytes;
    void page(std::int64_t n, const std::string& location, const std::vector<std::string>& links,
              const std::vector<std::string>& texts) override
    {
        for (std::size_t i = 0; i < links.size(); ++i)
            LinkOutput::appendRecord(bytes.output, OutputFormat::JsonLines, n, location, links[i],
                                     i < texts.size() ? texts[i] : "");
    }
    void ended(LineRecord record) override { bytes.report += reportLine(record); }
    void close(std::function<void()> done) override { done(); }
};

inline QueueSink::Format jsonLines()
{
    return {OutputFormat::JsonLines, 0, [](LineRecord r) { return r; }, {}, {}};
}

// One process of the run: joins, puts in or checks its list, and works
// until the run is done. Returns the lines it stored; throws what failed it.
struct LightProcess {
    std::string address;
    RunSettings settings;
    std::string name;
    std::vector<std::string> list;
    MadeUpPage page;
    int jobs = 4;
    Ms maxDelayMs = 0;
    std::uint64_t seed = 1;
    const LinkScope* scope = nullptr;
    ReconnectPolicy::Rules reconnect{50, 500, 60000};
    std::function<void()> joined = {}; // once it is in the run

    std::int64_t run(Ms timeoutMs = 600000) const
    {
        TaskLoop loop;
        std::size_t at = 0;
        std::exception_ptr failure;
        std::int64_t stored = 0;
        ParallelSearch* search = nullptr;
        QueueMember::Settings s{settings, name, jobs, scope, jsonLines(), reconnect};
        s.format.credited = [&](const LineRecord&) { ++stored; };
        QueueMember member(
            address, s,
            [&]() -> std::optional<std::string> { return at < list.size() ? std::optional(list[at++]) : std::nullopt; },
            [&](QueueMember::Task t) { loop.post(std::move(t)); },
            {[&] { search->resume(); }, [&](std::exception_ptr e) { failure = e; }, {}});
        if (joined)
            joined();
        MadeUpSlots slots(jobs, loop, page, maxDelayMs, seed);
        const MemoryOptions options;
        const LinkFilter filter(options, LinkSchemes::HttpAndHttps);
        SinkOf sink(member.sink());
        ParallelSearch running(member.source(), slots, filter, sink);
        search = &running;
        slots.setDoneHandler([&](int slot, PageOutcome o) { running.pageDone(slot, std::move(o)); });
        running.start(0);
        if (!loop.runUntil([&] { return sink.closed || failure; }, timeoutMs))
            throw std::runtime_error(name + " did not end in time");
        if (failure)
            std::rethrow_exception(failure);
        return stored;
    }
};

// What one process alone writes for the list, or the crawl from it (its
// frontier in the file frontierPath).
inline RunBytes aloneBytes(const std::vector<std::string>& list, const MadeUpPage& page, int jobs,
                           const LinkScope* scope = nullptr, FrontierSettings crawl = {},
                           const std::string& frontierPath = {})
{
    TaskLoop loop;
    std::size_t at = 0;
    const auto next = [&]() -> std::optional<std::string> {
        return at < list.size() ? std::optional(list[at++]) : std::nullopt;
    };
    std::unique_ptr<SqliteFrontier> frontier;
    std::unique_ptr<LineSource> lines;
    if (crawl.maxDepth > 0) {
        frontier = std::make_unique<SqliteFrontier>(frontierPath, crawl);
        lines = std::make_unique<CrawlSource>(*frontier, *scope, crawl.maxDepth, next);
    } else {
        lines = std::make_unique<ListSource>(next);
    }
    MadeUpSlots slots(jobs, loop, page, 2, 1);
    const MemoryOptions options;
    const LinkFilter filter(options, LinkSchemes::HttpAndHttps);
    BytesSink bytes;
    SinkOf sink(bytes);
    ParallelSearch search(*lines, slots, filter, sink);
    slots.setDoneHandler([&](int slot, PageOutcome o) { search.pageDone(slot, std::move(o)); });
    search.start(0);
    loop.runUntil([&] { return sink.closed; }, 600000);
    return bytes.bytes;
}

// What --collect writes for the run, once it is done.
inline RunBytes collectedBytes(const std::string& address, const std::string& run, int maxTries = 3)
{
    PgSession session(address, {50, 500, 60000});
    ResultCollector collector(session, run, 1, 20);
    RunBytes b;
    while (const std::optional<CollectedLine> l = collector.next()) {
        if (!l->givenUp && !l->line.sameAs)
            b.output += l->output;
        b.report += collectedReport(*l, collector.crawl(), 0, maxTries);
    }
    return b;
}

} // namespace lt::test
