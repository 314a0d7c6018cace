#include "search/LinkOutput.h"
#include "search/MemoryOptions.h"
#include "parallel/ParallelSearch.h"
#include "text/LineReader.h"

#include <deque>
#include <gtest/gtest.h>
#include <random>

using namespace lt;

namespace {

// Slots that finish only when the test says so, in any order.
class ManualSlots : public PageSlots {
public:
    // loaded holds each slot's address while it loads and is empty when the slot is free; readings
    // keeps, per slot, the reading asked for.
    explicit ManualSlots(int n) : loaded(static_cast<std::size_t>(n)), readings(loaded.size()) {}
    std::vector<std::optional<std::string>> loaded;
    std::vector<Reading> readings;
    std::vector<std::string> history;
    DoneHandler done;
    // At its default of -1, every slot counts as a browser slot.
    int pages = -1; // the slots with a page on the engine; all when -1

    int slotCount() const override { return static_cast<int>(loaded.size()); }
    int browserSlots() const override { return pages < 0 ? slotCount() : pages; }
    void load(int slot, const std::string& address, Reading reading = Reading::Browser) override
    {
        // A load needing the browser on a slot at or past browserSlots fails the test; only Http
        // reading may go to such a slot.
        EXPECT_TRUE(reading == Reading::Http || slot < browserSlots()) << address << " needs a page, slot " << slot;
        loaded[static_cast<std::size_t>(slot)] = address;
        readings[static_cast<std::size_t>(slot)] = reading;
        history.push_back(address);
    }
    void setDoneHandler(DoneHandler handler) override { done = std::move(handler); }

    int slotOf(const std::string& address) const
    {
        for (std::size_t i = 0; i < loaded.size(); ++i)
            if (loaded[i] == address)
                return static_cast<int>(i);
        // Returns -1 when no slot holds the address, and callers assert against that.
        return -1;
    }
    // Finishes the page loading address with its own links.
    void finish(const std::string& address, std::vector<std::string> links = {})
    {
        const int slot = slotOf(address);
        ASSERT_GE(slot, 0) << address << " is not loading";
        // The slot is cleared before the handler runs because the search may hand this slot the
        // next line inside the call; clearing afterwards would wipe out that load.
        loaded[static_cast<std::size_t>(slot)].reset();
        if (links.empty())
            links = {address + "/a", address + "/b", address + "/A"};
        done(slot, PageOutcome{address, std::move(links), std::nullopt});
    }
    void fail(const std::string& address, const std::string& why)
    {
        const int slot = slotOf(address);
        ASSERT_GE(slot, 0);
        loaded[static_cast<std::size_t>(slot)].reset();
        // A failure outcome has no location and no links, only the reason.
        done(slot, PageOutcome{{}, {}, why});
    }
    void noDocument(const std::string& address)
    {
        const int slot = slotOf(address);
        ASSERT_GE(slot, 0);
        loaded[static_cast<std::size_t>(slot)].reset();
        // A default outcome: no document was read at all.
        done(slot, PageOutcome{});
    }
};

struct Recorder : ParallelSearchSink {
    std::vector<std::string> events;
    std::vector<std::vector<std::string>> texts; // per page harvested
    int ends = 0;
    std::int64_t failAtLine = -1;
    void pageHarvested(std::int64_t line, const std::string& location, const std::vector<std::string>& accepted,
                       const std::vector<std::string>& anchorTexts) override
    {
        // Texts are stored before the failure check, so a failing page still adds its entry.
        texts.push_back(anchorTexts);
        if (line == failAtLine)
            throw OutputError("cannot write the links: Disk full", 28, line);
        std::string e = std::to_string(line) + " " + location + ":";
        for (const auto& l : accepted)
            e += " " + l;
        events.push_back(e);
    }
    void pageUnreadable(std::int64_t line, const std::string& address, const std::string& error) override
    {
        events.push_back(std::to_string(line) + " unreadable " + address + " (" + error + ")");
    }
    void pageNotLoaded(std::int64_t line, const std::string& address) override
    {
        events.push_back(std::to_string(line) + " not loaded " + address);
    }
    void pageFailed(std::int64_t line, const std::string& address, const std::string& why) override
    {
        events.push_back(std::to_string(line) + " failed " + address + " (" + why + ")");
    }
    std::vector<LineRecord> records;
    // One record per line as the search ends it, whatever its outcome.
    void lineEnded(const LineRecord& record) override { records.push_back(record); }
    void searchEnded() override { ++ends; }
};

struct Parallel : ::testing::Test {
    std::deque<std::string> list;
    MemoryOptions options;
    LinkFilter filter{options};
    ManualSlots slots{3};
    Recorder sink;
    std::unique_ptr<ParallelSearch> search;

    // When no lookahead is given, 0 is passed to the search.
    void make(int lines, std::int64_t lookahead = 0)
    {
        // Appends lines numbered from 1; with lines at 0, a list the test set is left as it is.
        for (int i = 1; i <= lines; ++i)
            list.push_back("http://h" + std::to_string(i));
        search = std::make_unique<ParallelSearch>(
            [this]() -> std::optional<std::string> {
                // The reader returns nullopt once the deque is empty, and the search takes that as
                // the end of the list.
                if (list.empty())
                    return std::nullopt;
                std::string a = list.front();
                list.pop_front();
                return a;
            },
            slots, filter, sink, lookahead);
        // The handler is set only after the search exists, since it calls through search.
        slots.setDoneHandler([this](int slot, PageOutcome outcome) { search->pageDone(slot, std::move(outcome)); });
    }
};

} // namespace

TEST_F(Parallel, PagesFinishInAnyOrderAndReachTheSinkInListOrder)
{
    make(5);
    search->start(0);
    // There are three slots, so the first three lines go out at start.
    EXPECT_EQ(slots.history, (std::vector<std::string>{"http://h1", "http://h2", "http://h3"}));
    slots.finish("http://h3");
    slots.finish("http://h2");
    EXPECT_TRUE(sink.events.empty());
    EXPECT_EQ(search->position(), 0);
    slots.finish("http://h1");
    ASSERT_EQ(sink.events.size(), 3u);
    EXPECT_EQ(sink.events[0], "1 http://h1: http://h1/a http://h1/b"); // repeats within a page dropped, case ignored
    EXPECT_EQ(sink.events[2].substr(0, 13), "3 http://h3: ");
    EXPECT_EQ(search->position(), 3);
    // h4 and h5 were handed out when h3 and h2 freed their slots.
    slots.finish("http://h5");
    slots.finish("http://h4");
    EXPECT_EQ(search->position(), 5);
    EXPECT_TRUE(search->listEnded());
    EXPECT_TRUE(search->ended());
    EXPECT_EQ(sink.ends, 1);
}

TEST_F(Parallel, StopHarvestsThePagesInFlightAndHandsOutNoMore)
{
    make(10);
    search->start(0);
    slots.finish("http://h2");
    search->stop();
    // After a stop, the search ends only when every page in flight has come back.
    EXPECT_FALSE(search->ended());
    slots.finish("http://h1");
    slots.finish("http://h3");
    // Line 4 was handed out when line 2 finished, before the stop.
    EXPECT_FALSE(search->ended());
    slots.finish("http://h4");
    EXPECT_TRUE(search->ended());
    EXPECT_FALSE(search->listEnded());
    EXPECT_EQ(search->position(), 4);
    EXPECT_EQ(sink.events.size(), 4u);
    EXPECT_EQ(slots.history.size(), 4u);
}

TEST_F(Parallel, StopWithASlowPageInFrontKeepsThePositionBeforeIt)
{
    make(10);
    search->start(0);
    slots.finish("http://h2");
    slots.finish("http://h3");
    search->stop();
    slots.finish("http://h4");
    slots.finish("http://h5");
    EXPECT_EQ(search->position(), 0);
    slots.finish("http://h1");
    EXPECT_EQ(search->position(), 5);
    EXPECT_TRUE(search->ended());
}

TEST_F(Parallel, ContinuedSearchNumbersLinesAfterThoseDone)
{
    make(2);
    search->start(7);
    slots.finish("http://h1");
    slots.finish("http://h2");
    EXPECT_EQ(sink.events[0].substr(0, 2), "8 ");
    // Positions count on from 7, so two more lines make 9.
    EXPECT_EQ(search->position(), 9);
}

TEST_F(Parallel, UnreadablePageIsReportedInItsPlaceAndTheSearchGoesOn)
{
    make(4);
    search->start(0);
    slots.fail("http://h2", "did not answer");
    slots.finish("http://h1");
    slots.finish("http://h3");
    slots.finish("http://h4");
    ASSERT_EQ(sink.events.size(), 4u);
    EXPECT_EQ(sink.events[1], "2 unreadable http://h2 (did not answer)");
    EXPECT_EQ(search->unreadablePages(), 1);
    EXPECT_EQ(search->position(), 4);
    EXPECT_TRUE(search->listEnded());
}

TEST_F(Parallel, LinesThatAreNoAddressesAreReportedInTheirPlaceWithoutASlot)
{
    list = {"http://h1", "http://", "ftp://files.example/x", std::string(3, '\0'), "http://h5", "",
            "http://[zz]/", "http://h8"};
    // make(0) adds no lines, so the list set above is read as it is.
    make(0);
    search->start(0);
    // The slots hold the lines that are addresses; a blank one needs none.
    // Line 8 is past what may wait behind line 1, still in flight.
    EXPECT_EQ(slots.history, (std::vector<std::string>{"http://h1", "http://h5"}));
    EXPECT_TRUE(sink.events.empty());
    slots.finish("http://h1");
    EXPECT_EQ(slots.history.back(), "http://h8");
    ASSERT_EQ(sink.events.size(), 4u);
    EXPECT_EQ(sink.events[1], "2 unreadable http:// (not an address)");
    EXPECT_EQ(sink.events[2], "3 unreadable ftp://files.example/x (unsupported scheme ftp)");
    EXPECT_EQ(sink.events[3], "4 unreadable " + std::string(3, '\0') + " (not an address)");
    slots.finish("http://h5");
    slots.finish("http://h8");
    EXPECT_EQ(sink.events[sink.events.size() - 2], "7 unreadable http://[zz]/ (not an address)");
    EXPECT_EQ(search->unreadablePages(), 4);
    EXPECT_EQ(search->position(), 8);
    EXPECT_TRUE(search->ended());
}

TEST_F(Parallel, AListOfNothingButBadLinesEndsAtOnce)
{
    // An address one byte longer than kLongestAddress is refused without a slot.
    list = {"http://", "mailto:a@example.com", std::string(kLongestAddress + 1, 'a')};
    make(0);
    search->start(0);
    ASSERT_EQ(sink.events.size(), 3u);
    // The last 27 characters of the third event are its reason.
    EXPECT_EQ(sink.events[2].substr(sink.events[2].size() - 27), "(address longer than 2 MiB)");
    EXPECT_TRUE(slots.history.empty());
    // No line needed a slot, so the search ends within start.
    EXPECT_EQ(sink.ends, 1);
}

TEST_F(Parallel, AnErrorPageIsReportedThenHarvestedAndEveryFailureCounts)
{
    make(3);
    search->start(0);
    // A failure with links is reported as failed first, then its links are harvested as for a page
    // that was read.
    PageOutcome notFound{"http://h1", {"http://h1/menu"}, std::nullopt};
    notFound.failure = "HTTP 404 Not Found";
    slots.done(slots.slotOf("http://h1"), notFound);
    PageOutcome timedOut;
    timedOut.timedOut = true;
    slots.done(slots.slotOf("http://h2"), timedOut);
    slots.finish("http://h3");
    ASSERT_EQ(sink.events.size(), 5u);
    EXPECT_EQ(sink.events[0], "1 failed http://h1 (HTTP 404 Not Found)");
    EXPECT_EQ(sink.events[1], "1 http://h1: http://h1/menu");
    EXPECT_EQ(sink.events[2], "2 not loaded http://h2");
    // Both the 404 line and the timed-out line count as unreadable.
    EXPECT_EQ(search->unreadablePages(), 2);
    EXPECT_EQ(search->position(), 3);
}

TEST_F(Parallel, PageWithoutDocumentHarvestsNothingAndIsNoPageRead)
{
    make(1);
    search->start(0);
    slots.noDocument("http://h1");
    ASSERT_EQ(sink.events.size(), 1u);
    // An outcome with neither a location nor an error is reported unreadable, with kNoPageOfItsOwn
    // as the reason.
    EXPECT_EQ(sink.events[0], "1 unreadable http://h1 (" + std::string(kNoPageOfItsOwn) + ")");
    EXPECT_EQ(search->position(), 1);
}

TEST_F(Parallel, PageReadAtItsTimeoutWithNothingLoadedIsNoted)
{
    make(2);
    search->start(0);
    const int first = slots.slotOf("http://h1");
    // The slot is cleared by hand because done is called directly, not through finish.
    slots.loaded[static_cast<std::size_t>(first)].reset();
    PageOutcome nothing;
    nothing.timedOut = true;
    slots.done(first, nothing);
    const int second = slots.slotOf("http://h2");
    slots.loaded[static_cast<std::size_t>(second)].reset();
    PageOutcome partly{"http://h2", {"http://h2/a"}, std::nullopt, true};
    slots.done(second, partly);
    // The timed-out outcome with nothing in it gives a not-loaded event and then an empty harvest;
    // h2, which has a link, is only harvested.
    EXPECT_EQ(sink.events, (std::vector<std::string>{"1 not loaded http://h1", "1 :", "2 http://h2: http://h2/a"}));
}

TEST_F(Parallel, EachAcceptedLinkCarriesTheTextOfItsFirstOccurrence)
{
    make(2);
    search->start(0);
    const int first = slots.slotOf("http://h1");
    slots.loaded[static_cast<std::size_t>(first)].reset();
    PageOutcome page{"http://h1", {"mailto:a@b", "http://h1/a", "http://h1/A", "http://h1/b", "http://h1/a"},
                     std::nullopt};
    // One text per link, in the same order as the links.
    page.anchorTexts = {"mail", "first", "upper case", "b", "again"};
    slots.done(first, page);
    slots.finish("http://h2");
    EXPECT_EQ(sink.events[0], "1 http://h1: http://h1/a http://h1/b");
    ASSERT_EQ(sink.texts.size(), 2u);
    // mailto is not accepted, /A is a repeat of /a, and so is the last /a, so only the first /a
    // and /b keep their texts.
    EXPECT_EQ(sink.texts[0], (std::vector<std::string>{"first", "b"}));
    // Slots that read no texts give none.
    EXPECT_TRUE(sink.texts[1].empty());
}

TEST_F(Parallel, LookaheadBoundsWhatWaitsBehindASlowPage)
{
    make(20, 6);
    search->start(0);
    for (int i = 2; i <= 6; ++i)
        slots.finish("http://h" + std::to_string(i));
    // Lines 2 to 6 wait for line 1; no line past the lookahead is handed out.
    EXPECT_EQ(slots.history.size(), 6u);
    EXPECT_EQ(search->busySlots(), 1);
    slots.finish("http://h1");
    EXPECT_EQ(search->position(), 6);
    EXPECT_EQ(search->busySlots(), 3);
}

TEST_F(Parallel, FailedOutputEndsTheSearchWithThatLineNotDone)
{
    make(6);
    sink.failAtLine = 2;
    search->start(0);
    slots.finish("http://h1");
    // The sink's OutputError passes out of finish to the test.
    EXPECT_THROW(slots.finish("http://h2"), OutputError);
    EXPECT_EQ(search->position(), 1);
    EXPECT_TRUE(search->ended());
    // An outcome that comes after the failure changes nothing.
    slots.finish("http://h3"); // late outcomes are ignored
    EXPECT_EQ(sink.events.size(), 1u);
    EXPECT_EQ(slots.history.size(), 4u); // line 4 went out when line 1 was done, none after the failure
}

TEST_F(Parallel, EmptyListEndsAtOnce)
{
    make(0);
    search->start(0);
    EXPECT_TRUE(search->ended());
    EXPECT_TRUE(search->listEnded());
    EXPECT_EQ(sink.ends, 1);
}

TEST_F(Parallel, UnreadableListEndsTheSearch)
{
    ManualSlots two(2);
    int calls = 0;
    ParallelSearch s(
        [&]() -> std::optional<std::string> {
            // The reader's second call throws; start passes the Error on after the first line has
            // gone to a slot.
            if (++calls == 2)
                throw Error("I/O error 5");
            return "http://x" + std::to_string(calls);
        },
        two, filter, sink);
    EXPECT_THROW(s.start(0), Error);
    EXPECT_EQ(two.history.size(), 1u);
}

// One record a line, in list order, whatever became of its page: what a
// report is written from.
TEST_F(Parallel, EveryLineEndsWithOneRecordInListOrder)
{
    list = {"http://h1", "", "http://", "http://h4", "http://h5", "http://h6"};
    make(0);
    search->start(0);
    // The h4 outcome repeats its link, so its record counts one link.
    PageOutcome notFound{"http://h4/", {"http://h4/menu", "http://h4/menu"}, std::nullopt};
    notFound.failure = "HTTP 404 Not Found";
    notFound.httpStatus = 404;
    notFound.tries = 1;
    notFound.ms = 120;
    slots.done(slots.slotOf("http://h4"), notFound);
    PageOutcome timedOut;
    timedOut.timedOut = true;
    timedOut.tries = 1;
    slots.done(slots.slotOf("http://h5"), timedOut);
    PageOutcome read{"http://h1/moved", {"http://h1/a", "http://h1/a", "http://h1/b"}, std::nullopt};
    read.tries = 2;
    read.ms = 300;
    // Outcomes come back out of order, yet the records stay in list order.
    slots.done(slots.slotOf("http://h1"), read);
    slots.fail("http://h6", "connection refused");
    ASSERT_EQ(sink.records.size(), 6u);
    for (std::size_t i = 0; i < 6; ++i)
        EXPECT_EQ(sink.records[i].line, static_cast<std::int64_t>(i + 1));
    const LineRecord& first = sink.records[0];
    EXPECT_EQ(first.outcome, LineRecord::Outcome::Read);
    EXPECT_EQ(first.final, "http://h1/moved");
    EXPECT_EQ(first.links, 2);
    EXPECT_EQ(first.tries, 2);
    EXPECT_EQ(first.ms, 300);
    EXPECT_FALSE(first.reason);
    EXPECT_EQ(sink.records[1].outcome, LineRecord::Outcome::Skipped);
    EXPECT_EQ(sink.records[1].reason, "empty line");
    EXPECT_EQ(sink.records[2].outcome, LineRecord::Outcome::Skipped);
    EXPECT_EQ(sink.records[2].reason, "not an address");
    EXPECT_EQ(sink.records[2].tries, 0);
    const LineRecord& failed = sink.records[3];
    EXPECT_EQ(failed.outcome, LineRecord::Outcome::Failed);
    EXPECT_EQ(failed.status, 404);
    EXPECT_EQ(failed.reason, "HTTP 404 Not Found");
    EXPECT_EQ(failed.links, 1);
    // The sink knows the time the page had.
    EXPECT_EQ(sink.records[4].outcome, LineRecord::Outcome::Failed);
    EXPECT_FALSE(sink.records[4].reason);
    EXPECT_FALSE(sink.records[4].final);
    EXPECT_EQ(sink.records[5].reason, "connection refused");
    EXPECT_EQ(sink.records[5].links, 0);
    // The empty line counts for no exit status; the line that is no
    // address and the three failures do.
    EXPECT_EQ(search->unreadablePages(), 4);
}

TEST_F(Parallel, UndoneLinesAndAnAbandonedSearchKeepThePositionBeforeThem)
{
    make(10);
    search->start(0);
    slots.finish("http://h1");
    PageOutcome undone;
    undone.undone = true;
    slots.done(slots.slotOf("http://h2"), undone);
    slots.loaded[1].reset();
    slots.finish("http://h3");
    EXPECT_EQ(search->position(), 1);
    // abandon ends the search at once, without waiting for the pages in flight.
    search->abandon();
    EXPECT_TRUE(search->ended());
    slots.finish("http://h4"); // after the end: not delivered
    EXPECT_EQ(search->position(), 1);
    EXPECT_EQ(sink.records.size(), 1u);
    EXPECT_EQ(sink.ends, 1);
}

// Slots with a page on the engine and slots without, seeded: a site's first
// pages go both ways, then over HTTP; a line only a browser reads comes back
// from a slot without a page and goes to one with; a stop leaves what waits
// for the browser to a continued search. Every line ends once, in order.
TEST(SlotRouting, BrowserLinesWaitForAPageAndPlainOnesFillTheRest)
{
    // Forty seeded runs, each of 300 lines over 8 slots, two of which have a page on the engine.
    for (std::uint64_t seed = 1; seed <= 40; ++seed) {
        std::mt19937_64 dice(seed);
        ManualSlots slots(8);
        slots.pages = 2;
        Recorder sink;
        MemoryOptions options;
        LinkFilter filter(options);
        RenderProof proof({3, 1000, 3});
        int listed = 0;
        ParallelSearch search([&]() -> std::optional<std::string> {
            if (listed == 300)
                return std::nullopt;
            ++listed;
            // Addresses are spread over four hosts and three paths, so each site gets many pages.
            return "http://s" + std::to_string(listed % 4) + ".example/k" + std::to_string(listed % 3) + "/p"
                + std::to_string(listed) + ".html";
        }, slots, filter, sink);
        // Auto reading with the proof, so a site's first pages may be read both ways.
        search.setReading(ParallelSettings::Render::Auto, &proof, false);
        slots.setDoneHandler([&](int slot, PageOutcome o) { search.pageDone(slot, std::move(o)); });
        search.start(0);
        // Even seeds stop at step 120.
        const bool stops = seed % 2 == 0;
        for (int step = 0; search.busySlots() > 0; ++step) {
            if (stops && step == 120)
                search.stop();
            std::vector<std::size_t> busy;
            for (std::size_t i = 0; i < slots.loaded.size(); ++i)
                if (slots.loaded[i])
                    busy.push_back(i);
            // Each step finishes one busy slot chosen by the seeded generator, so outcomes come
            // back in a different order for each seed.
            const std::size_t slot = busy[dice() % busy.size()];
            PageOutcome o;
            // A page to prove its kind is read both ways: its HTML runs something.
            o.via = slots.readings[slot] == Reading::Proof ? Reading::Both : slots.readings[slot];
            // About one in ten plain reads on a slot without a page comes back asking for the
            // browser instead of giving links.
            if (o.via == Reading::Http && slot >= 2 && dice() % 10 == 0) {
                o.toBrowser = true;
                o.whyBrowser = "it refreshes itself";
            } else {
                o.location = *slots.loaded[slot];
                o.links = {o.location + "/next"};
                if (o.via == Reading::Both)
                    o.plain = PlainPage{o.location, o.links, {}};
            }
            // Cleared before done, since the search may load this slot again inside the call.
            slots.loaded[slot].reset();
            slots.done(static_cast<int>(slot), std::move(o));
        }
        ASSERT_EQ(sink.ends, 1) << "seed " << seed;
        // The records match the position, so each line delivered ended exactly once.
        ASSERT_EQ(static_cast<std::int64_t>(sink.records.size()), search.position());
        EXPECT_TRUE(stops || sink.records.size() == 300u) << "seed " << seed;
        int plain = 0;
        for (std::size_t i = 0; i < sink.records.size(); ++i) {
            const LineRecord& r = sink.records[i];
            ASSERT_EQ(r.line, static_cast<std::int64_t>(i + 1)) << "seed " << seed;
            EXPECT_EQ(r.final, r.address);
            plain += r.via == std::string("http");
            EXPECT_TRUE(r.whyBrowser.empty() || r.via == std::string("browser")) << r.address;
        }
        // Without a stop, more than 200 of the 300 lines are read over plain HTTP.
        EXPECT_GT(plain, stops ? 0 : 200) << "seed " << seed;
    }
}
