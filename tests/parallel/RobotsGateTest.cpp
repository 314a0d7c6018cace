// --robots: lines wait for their origin's robots.txt, and those it keeps
// out are skipped.
#include "parallel/RobotsGate.h"

#include <gtest/gtest.h>

using namespace lt;

namespace {

// A LineSource over a fixed list numbered from 1: line n is addresses[n - 1], and any n past the
// list ends it; with four addresses, n = 5 answers End.
struct Lines : LineSource {
    std::vector<std::string> addresses;
    // Counts every call, including the one answered End, so the test can tell how often the gate
    // reached through to the source.
    int asked = 0;
    Answer next(std::int64_t n, Line& line) override
    {
        ++asked;
        if (n > static_cast<std::int64_t>(addresses.size()))
            return Answer::End;
        line.address = addresses[static_cast<std::size_t>(n - 1)];
        return Answer::Given;
    }
};

} // namespace

TEST(RobotsGate, ALineWaitsForItsRobotsTxtAndWhatItForbidsIsSkipped)
{
    Lines lines;
    lines.addresses = {"http://a.example/open", "http://a.example/private/x", "http://b.example/y", "mailto:x@y"};
    RobotsCache cache("linktrawl", 10);
    std::vector<std::pair<std::string, RobotsGate::Done>> fetches;
    int ready = 0;
    std::vector<std::string> said;
    // Each fetch keeps its Done so the test answers it later, in the order the gate asked; the
    // clock stays at 0 and each text said is recorded.
    RobotsGate gate(
        lines, cache, [&](const std::string& address, RobotsGate::Done done) { fetches.emplace_back(address, done); },
        [] { return Ms{0}; }, [&] { ++ready; }, [&](const std::string& text) { said.push_back(text); });
    LineSource::Line line;
    EXPECT_EQ(gate.next(1, line), LineSource::Answer::NotYet);
    EXPECT_EQ(gate.next(1, line), LineSource::Answer::NotYet); // asked once
    ASSERT_EQ(fetches.size(), 1u);
    EXPECT_EQ(fetches[0].first, "http://a.example/robots.txt");
    EXPECT_TRUE(gate.waiting());
    // The answer for a.example allows /open and forbids /private; the gate calls the ready
    // callback once and stops waiting.
    fetches[0].second({200, "User-agent: *\nDisallow: /private\n", {}});
    EXPECT_EQ(ready, 1);
    EXPECT_FALSE(gate.waiting());
    ASSERT_EQ(gate.next(1, line), LineSource::Answer::Given);
    EXPECT_FALSE(line.skip);
    ASSERT_EQ(gate.next(2, line), LineSource::Answer::Given);
    // Lines the rules keep out are still given, marked with a skip reason rather than dropped.
    EXPECT_EQ(line.skip, "robots.txt disallows it");
    // An unreachable server disallows all, and says why.
    EXPECT_EQ(gate.next(3, line), LineSource::Answer::NotYet);
    // fetches[1] is b.example's robots.txt: an answer with no status and only an error text.
    fetches[1].second({std::nullopt, "", "could not be fetched (connection refused)"});
    ASSERT_EQ(gate.next(3, line), LineSource::Answer::Given);
    EXPECT_EQ(line.skip, "robots.txt could not be fetched (connection refused): the site counts as disallowed");
    // The reason is said once, prefixed with the origin rather than the line's address.
    EXPECT_EQ(said, std::vector<std::string>{"http://b.example: " + *line.skip});
    ASSERT_EQ(gate.next(4, line), LineSource::Answer::Given); // no web address: no robots.txt
    EXPECT_FALSE(line.skip);
    EXPECT_EQ(gate.next(5, line), LineSource::Answer::End);
    // Eight calls to the gate reached the source five times: a line asked again while NotYet is
    // not taken from the source again.
    EXPECT_EQ(lines.asked, 5);
}

// The gate judges an address on its own, outside any line; the source stays empty.
TEST(RobotsGate, WhereAPageRedirectsIsJudgedAsALineIs)
{
    Lines lines;
    RobotsCache cache("linktrawl", 10);
    std::vector<RobotsGate::Done> fetches;
    RobotsGate gate(
        lines, cache, [&](const std::string&, RobotsGate::Done done) { fetches.push_back(done); },
        [] { return Ms{0}; }, [] {});
    EXPECT_EQ(gate.verdict("http://a.example/private/x"), RobotsGate::Verdict::Pending);
    EXPECT_EQ(gate.verdict("http://a.example/open"), RobotsGate::Verdict::Pending);
    ASSERT_EQ(fetches.size(), 1u); // one robots.txt for the origin
    fetches[0]({200, "User-agent: *\nDisallow: /private\n", {}});
    // why is preset so the test sees it cleared: a disallow by the rules leaves it empty, and it
    // holds a reason only when robots.txt itself failed.
    std::string why = "x";
    EXPECT_EQ(gate.verdict("http://a.example/private/x", &why), RobotsGate::Verdict::Disallowed);
    EXPECT_EQ(why, "");
    EXPECT_EQ(gate.verdict("http://a.example/open"), RobotsGate::Verdict::Allowed);
    // fetches[1] below belongs to b.example, so the data: address was allowed without a fetch.
    EXPECT_EQ(gate.verdict("data:text/html,x"), RobotsGate::Verdict::Allowed);
    EXPECT_EQ(gate.verdict("http://b.example/open"), RobotsGate::Verdict::Pending);
    // A 503 is judged like an unreachable server: the whole origin counts as disallowed.
    fetches[1]({503, "", {}});
    EXPECT_EQ(gate.verdict("http://b.example/open", &why), RobotsGate::Verdict::Disallowed);
    EXPECT_EQ(why, "robots.txt answered HTTP 503: the site counts as disallowed");
}
