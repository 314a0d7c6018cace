/*
 * Checks RunSummary's one-line account of a run and reportLine's JSON line for each record. Each
 * test feeds LineRecord values through add (or addRead and addUnreadSource), then compares
 * describe's text: line count, elapsed time, lines per second, outcome counts, failure kinds most
 * frequent first, and the link total.
 */
#include "search/LineRecord.h"
#include "search/RunSummary.h"

#include <gtest/gtest.h>

using namespace lt;

namespace {
// Builds a record with only outcome and links set. The reason is assigned only when one is given,
// so a null leaves the record's default reason.
LineRecord record(LineRecord::Outcome outcome, std::int64_t links, const char* reason = nullptr)
{
    LineRecord r;
    r.outcome = outcome;
    r.links = links;
    if (reason)
        r.reason = reason;
    return r;
}
} // namespace

TEST(RunSummary, CountsFailuresByTheirKindMostFrequentFirst)
{
    RunSummary s;
    // Links: 210 lines of 46 make 9,660 and 777 lines of 45 make 34,965. The nine 404 failures add
    // 27 more, giving 44,652. The 1,000 lines over 751.2 s show as 12:31, and 1000/751.2 ≈ 1.33
    // per second.
    for (int i = 0; i < 987; ++i)
        s.add(record(LineRecord::Outcome::Read, i < 210 ? 46 : 45));
    for (int i = 0; i < 4; ++i)
        s.add(record(LineRecord::Outcome::Failed, 0, i ? "connection refused" : "connection refused (after 2 retries)"));
    for (int i = 0; i < 9; ++i)
        s.add(record(LineRecord::Outcome::Failed, 3, i % 2 ? "HTTP 404 Not Found" : "HTTP 404"));
    EXPECT_EQ(s.describe(751.2),
              "1,000 lines in 12:31 (1.33 pages/s): 987 read, 13 failed (9 HTTP 404, 4 connection refused); "
              "44,652 links");
    EXPECT_EQ(s.failed(), 13);
}

TEST(RunSummary, SaysSkippedLinesShortRunsAndHours)
{
    RunSummary s;
    s.add(record(LineRecord::Outcome::Read, 1));
    s.add(record(LineRecord::Outcome::Skipped, 0, "not an address"));
    // 2 lines in 0.4 s give 5.00 per second, and a single link is written in the singular.
    EXPECT_EQ(s.describe(0.4), "2 lines in 0:00 (5.00 pages/s): 1 read, 1 skipped; 1 link");
    RunSummary none;
    EXPECT_EQ(none.describe(0), "0 lines in 0:00 (0.00 pages/s): 0 read; 0 links");
    RunSummary stepped;
    // addRead counts one read line with its links. 3,725 s is 1 h 2 min 5 s, so the time gains an
    // hours field.
    stepped.addRead(2);
    EXPECT_EQ(stepped.describe(3725), "1 line in 1:02:05 (0.00 pages/s): 1 read; 2 links");
    EXPECT_EQ(RunSummary::reasonKind("nothing loaded within 30 seconds"), "nothing loaded within 30 seconds");
    EXPECT_EQ(RunSummary::reasonKind("The page's renderer has ended; its links cannot be read"),
              "The page's renderer has ended");
    EXPECT_EQ(groupedNumber(1234567), "1,234,567");
}

// A stopped run says where, and what goes on; a run's failures besides its
// lines' (sitemaps, robots.txt files, pages --max-pages left) are said too.
TEST(RunSummary, SaysWhereAStoppedRunStoppedAndWhatItLeft)
{
    RunSummary s;
    s.add(record(LineRecord::Outcome::Read, 3));
    LineRecord robots = record(LineRecord::Outcome::Skipped, 0, "robots.txt disallows it");
    s.add(robots);
    robots.failedSkip = true;
    s.add(robots);
    s.addUnreadSource();
    // failures() reaches 2 although describe lists no failed line. The failedSkip record and the
    // unread source are counted there while the record still shows among the skipped lines.
    EXPECT_EQ(std::pair(s.read(), s.failures()), std::pair(std::int64_t{1}, std::int64_t{2}));
    EXPECT_EQ(s.describe(2, RunEnding{58, 1000, "linktrawl --continue -o x.txt", 1234}),
              "stopped after line 58 of 1,000; 3 lines in 0:02 (1.50 pages/s): 1 read, 2 skipped; 3 links; "
              "1 sitemap or robots.txt not read; 1,234 pages left waiting by --max-pages; to go on: linktrawl "
              "--continue -o x.txt");
}

TEST(LineRecord, IsOneJsonObjectALine)
{
    LineRecord r;
    r.line = 7;
    r.address = "http://a.example/\"q\"";
    r.final = "https://a.example/";
    r.links = 12;
    r.ms = 840;
    r.tries = 1;
    // Keys come in a fixed order, unset optional fields are null, quotes inside strings are
    // escaped, and each line ends in a newline.
    EXPECT_EQ(reportLine(r), "{\"line\":7,\"address\":\"http://a.example/\\\"q\\\"\",\"final\":\"https://a.example/\","
                             "\"status\":null,\"type\":null,\"outcome\":\"read\",\"reason\":null,\"links\":12,\"ms\":840,"
                             "\"tries\":1}\n");
    r.final.reset();
    r.status = 503;
    r.outcome = LineRecord::Outcome::Failed;
    r.reason = "HTTP 503 Service Unavailable\x01";
    // The scroll key appears only once scrollBound is set. The 19 bytes checked are exactly that
    // key, the closing brace and the newline.
    EXPECT_EQ(reportLine(r).find("scroll"), std::string::npos);
    r.scrollBound = true;
    EXPECT_EQ(reportLine(r).substr(reportLine(r).size() - 19), ",\"scroll\":\"bound\"}\n");
    EXPECT_NE(reportLine(r).find("\"final\":null,\"status\":503,\"type\":null,\"outcome\":\"failed\","
                                 "\"reason\":\"HTTP 503 Service Unavailable\\u0001\""),
              std::string::npos);
    // A line of megabytes is quoted as far as 2 KiB, cut between characters.
    r.address = std::string(2047, 'a') + "\xe4\xb8\xad" + std::string(3u << 20, 'b');
    // The three-byte character starts at byte 2,047 and would cross the 2,048-byte limit, so the
    // quote stops before it. address_bytes keeps the full length.
    const std::string head = "{\"line\":7,\"address\":\"" + std::string(2047, 'a') + "...\",\"address_bytes\":"
        + std::to_string(r.address.size()) + ",\"final\":null,";
    EXPECT_EQ(reportLine(r).substr(0, head.size()), head);
}
