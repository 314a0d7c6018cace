// What a queue process's search asks of the run: lines claimed ahead,
// numbered in its own order, their results under the run's numbers.
#include "queue/QueueSource.h"

#include <gtest/gtest.h>

using namespace lt;

namespace {

struct FakeRun {
    std::vector<std::pair<int, bool>> claims; // max, afterPause
    std::vector<LineNumber> begun;
    std::vector<LineResult> stored;
    std::vector<LineNumber> armed;
    QueueSource::Requests requests()
    {
        return {[this](int max, bool afterPause) { claims.emplace_back(max, afterPause); },
                [this](LineNumber n) { begun.push_back(n); }, [this](LineResult r, bool) { stored.push_back(std::move(r)); },
                [this](const std::vector<LineNumber>& n) { armed.insert(armed.end(), n.begin(), n.end()); }};
    }
};

const auto kNow = [] { return Ms{0}; };

ClaimedLine claimed(LineNumber n, const std::string& address, int depth = 0, LineNumber sameAs = 0)
{
    ClaimedLine c;
    c.line.number = n;
    c.line.address = address;
    c.line.depth = depth;
    c.line.seed = depth == 0 ? n : 1;
    c.line.seedAddress = "http://a.example/";
    c.line.sameAs = sameAs;
    return c;
}

} // namespace

TEST(QueueSource, ClaimsAsItsPaceAsksOnceAtATimeAndEndsOnlyWhenTheRunIsDone)
{
    FakeRun run;
    QueueSource source(run.requests(), ClaimPace::Rules{4}, kNow);
    LineSource::Line line;
    EXPECT_EQ(source.next(1, line), LineSource::Answer::NotYet);
    EXPECT_EQ(source.next(1, line), LineSource::Answer::NotYet); // one claim in flight at a time
    ASSERT_EQ(run.claims, (std::vector<std::pair<int, bool>>{{4, false}}));
    source.claimed({claimed(7, "http://a.example/7"), claimed(9, "http://a.example/9")}, false);
    // Two wait: the claim tops them up to four, after a pause since the run
    // had fewer free than asked for.
    EXPECT_EQ(run.claims.back(), std::make_pair(2, true));
    ASSERT_EQ(source.next(1, line), LineSource::Answer::Given);
    EXPECT_EQ(line.address, "http://a.example/7");
    EXPECT_EQ(run.begun, std::vector<LineNumber>{7});
    EXPECT_FALSE(line.depth); // no crawl: no depth in the report
    ASSERT_EQ(source.next(2, line), LineSource::Answer::Given);
    EXPECT_EQ(source.runLine(2), 9);
    // None free now: asked again after a pause; the source is not at its end.
    source.claimed({}, false);
    EXPECT_EQ(run.claims.back(), std::make_pair(2, true));
    EXPECT_EQ(source.next(3, line), LineSource::Answer::NotYet);
    EXPECT_TRUE(source.waiting());
    source.ended(2, LineOutcome::Read, std::string("http://a.example/9"), "out", "report");
    source.ended(1, LineOutcome::Failed, std::nullopt, "", "r1");
    ASSERT_EQ(run.stored.size(), 2u);
    EXPECT_EQ(run.stored[0].line, 9);
    EXPECT_EQ(run.stored[0].output, "out");
    EXPECT_EQ(run.stored[1].line, 7);
    EXPECT_EQ(source.runLine(1), 1); // ended: no longer the run's
    source.claimed({}, true);
    EXPECT_EQ(source.next(3, line), LineSource::Answer::End);
    EXPECT_FALSE(source.waiting());
}

TEST(QueueSource, ACrawlFollowsInScopeAndSkipsAPageKnownReadAlready)
{
    FakeRun run;
    const LinkScope scope(Scope::Site, AddressFilter({}, {}));
    QueueSource source(run.requests(), ClaimPace::Rules{2}, kNow, &scope, 2);
    LineSource::Line line;
    source.next(1, line);
    source.claimed({claimed(1, "http://a.example/"), claimed(5, "http://a.example/x", 1, 2)}, false);
    ASSERT_EQ(source.next(1, line), LineSource::Answer::Given);
    EXPECT_EQ(line.depth, 0);
    EXPECT_EQ(source.delivered(1, "http://a.example/", {"http://a.example/b", "http://other.example/"}), std::nullopt);
    source.ended(1, LineOutcome::Read, std::string("http://a.example/"), "", "");
    ASSERT_EQ(run.stored.size(), 1u);
    ASSERT_EQ(run.stored[0].links.size(), 1u);
    EXPECT_EQ(run.stored[0].links[0].key, "http://a.example/b");
    ASSERT_EQ(source.next(2, line), LineSource::Answer::Given);
    EXPECT_EQ(line.skip, "same page as line 2");
    EXPECT_EQ(line.from, 0);
    // A page read already is not loaded: no try.
    EXPECT_EQ(run.begun, std::vector<LineNumber>{1});
}

TEST(QueueSource, LinesAProcessMayHaveDiedReadingLoadOnceTheirTryIsCountedAndRetriedOnesAlone)
{
    FakeRun run;
    QueueSource source(run.requests(), ClaimPace::Rules{3}, kNow);
    LineSource::Line line;
    source.next(1, line);
    std::vector<ClaimedLine> lines;
    for (LineNumber n = 3; n <= 7; ++n)
        lines.push_back(claimed(n, "http://a.example/" + std::to_string(n)));
    lines[0].tries = 2;                       // their processes died reading them
    lines[1].tries = 1;
    lines[3].lapsed = lines[4].lapsed = true; // it died before their tries were counted
    source.claimed(std::move(lines), false);
    const auto next = [&](std::int64_t n) {
        return source.next(n, line) == LineSource::Answer::Given ? line.address : "not yet";
    };
    EXPECT_EQ(next(1), "http://a.example/5"); // while 4, begun less often than 3, is armed
    EXPECT_EQ(next(2), "not yet");
    source.armed({6, 7});
    EXPECT_EQ(next(2), "http://a.example/6");
    EXPECT_EQ(next(3), "http://a.example/7");
    source.armed({4});
    EXPECT_EQ(next(4), "http://a.example/4");
    EXPECT_EQ(next(5), "not yet"); // 3 waits for 4 to end
    source.ended(4, LineOutcome::Read, std::string("http://a.example/4"), "", "");
    EXPECT_EQ(next(5), "not yet");
    source.armed({3});
    EXPECT_EQ(next(5), "http://a.example/3");
    EXPECT_EQ(run.armed, (std::vector<LineNumber>{4, 6, 7, 3}));
    EXPECT_EQ(run.begun, std::vector<LineNumber>{5}); // an armed line's try is counted already
}
