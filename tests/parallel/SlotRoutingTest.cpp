// Lines between the browser's slots and those that read over plain HTTP
// alone, seeded: a site's first pages go both ways, then over HTTP; a line
// only a browser reads comes back from a slot without a page and goes to one
// that has; a stop leaves what waits for the browser to a continued search.
#include "search/MemoryOptions.h"
#include "parallel/ParallelSearch.h"

#include <gtest/gtest.h>
#include <map>
#include <random>

using namespace lt;

namespace {

// Eight slots, of which only those below pages hold a browser page; load checks a slot is free and
// that a reading other than Http lands on a page slot, then records it as busy and in loads.
struct Routed : PageSlots {
    int count = 8, pages = 2;
    std::map<int, std::pair<std::string, Reading>> busy; // by slot
    std::vector<std::pair<std::string, Reading>> loads;
    DoneHandler done;
    int slotCount() const override { return count; }
    int browserSlots() const override { return pages; }
    void load(int slot, const std::string& address, Reading reading) override
    {
        EXPECT_FALSE(busy.count(slot)) << "slot " << slot << " holds a line";
        EXPECT_TRUE(reading == Reading::Http || slot < pages) << address << " needs a page, slot " << slot;
        busy[slot] = {address, reading};
        loads.emplace_back(address, reading);
    }
    void setDoneHandler(DoneHandler handler) override { done = std::move(handler); }
};

// Keeps only ended line records and whether the search ended; harvested and unreadable pages are
// ignored.
struct Records : ParallelSearchSink {
    std::vector<LineRecord> records;
    bool ended = false;
    void pageHarvested(std::int64_t, const std::string&, const std::vector<std::string>&,
                       const std::vector<std::string>&) override
    {
    }
    void pageUnreadable(std::int64_t, const std::string&, const std::string&) override {}
    void lineEnded(const LineRecord& r) override { records.push_back(r); }
    void searchEnded() override { ended = true; }
};

} // namespace

TEST(SlotRouting, BrowserLinesWaitForAPageAndPlainOnesFillTheRest)
{
    for (std::uint64_t seed = 1; seed <= 40; ++seed) {
        std::mt19937_64 dice(seed);
        const auto chance = [&](double p) { return std::uniform_real_distribution<>(0, 1)(dice) < p; };
        Routed slots;
        Records sink;
        MemoryOptions options;
        LinkFilter filter(options);
        // Three pages in a row prove a kind and one page in 1000 is checked, so plain reading
        // takes over early.
        RenderProof proof({3, 1000, 3});
        int listed = 0;
        // 300 addresses across four sites and three path kinds, then nullopt to end the list.
        ParallelSearch search([&]() -> std::optional<std::string> {
            if (listed == 300)
                return std::nullopt;
            ++listed;
            return "http://s" + std::to_string(listed % 4) + ".example/k" + std::to_string(listed % 3) + "/p"
                + std::to_string(listed) + ".html";
        }, slots, filter, sink);
        search.setReading(ParallelSettings::Render::Auto, &proof, false);
        slots.setDoneHandler([&](int slot, PageOutcome o) { search.pageDone(slot, std::move(o)); });
        search.start(0);
        // Even seeds stop at step 120, so lines still waiting for the browser are not read.
        const bool stops = seed % 2 == 0;
        for (int step = 0; !slots.busy.empty(); ++step) {
            if (stops && step == 120)
                search.stop();
            // A random busy slot ends next, so lines end out of the order they were loaded.
            auto it = std::next(slots.busy.begin(), static_cast<long>(dice() % slots.busy.size()));
            const auto [slot, line] = *it;
            slots.busy.erase(it);
            PageOutcome o;
            o.via = line.second;
            // One plain load in ten on a slot without a page comes back without a page, needing
            // the browser; the search must load it again on a slot below pages.
            if (line.second == Reading::Http && slot >= slots.pages && chance(0.1)) {
                o.toBrowser = true;
                o.whyBrowser = "it refreshes itself";
            } else {
                o.location = line.first;
                o.links = {line.first + "/next"};
                // A reading both ways carries an identical plain reading, so each comparison is
                // equal and its kind gets proved.
                if (line.second == Reading::Both)
                    o.plain = PlainPage{o.location, o.links, {}};
            }
            search.pageDone(slot, std::move(o));
        }
        ASSERT_TRUE(sink.ended) << "seed " << seed;
        // Every line handed out has exactly one record, stopped or not.
        EXPECT_EQ(static_cast<std::int64_t>(sink.records.size()), search.position());
        if (!stops) {
            EXPECT_EQ(sink.records.size(), 300u) << "seed " << seed;
        }
        int plain = 0;
        for (std::size_t i = 0; i < sink.records.size(); ++i) {
            const LineRecord& r = sink.records[i];
            // Records come in line order 1, 2, 3… however the slots finished; final equals address
            // because no page moves.
            ASSERT_EQ(r.line, static_cast<std::int64_t>(i + 1)) << "seed " << seed;
            EXPECT_EQ(r.final, r.address);
            plain += r.via == std::string("http");
            // A line sent back for the browser must end read by the browser.
            if (!r.whyBrowser.empty())
                EXPECT_EQ(r.via, std::string("browser")) << r.address;
        }
        // Unstopped, more than 200 of the 300 lines end over plain HTTP.
        EXPECT_GT(plain, stops ? 0 : 200) << "seed " << seed;
    }
}
