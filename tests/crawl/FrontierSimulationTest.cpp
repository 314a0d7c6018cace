// A search simulated on a made-up web: lines handed out several ahead,
// the list read on at random moments, kills that drop what was not
// committed. Its numbering must be the one of a plain breadth-first walk.
#include "base/Error.h"
#include "crawl/CrawlScope.h"
#include "crawl/SqliteFrontier.h"
#include "crawl/FakeSiteGraph.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>

using namespace lt;
using lt::test::FakeSiteGraph;

namespace {

// What both walks are compared on: one text per numbered line, and for each line read, the earlier
// line it repeats, or 0 for none.
struct Walk {
    std::vector<std::string> lines; // key depth from seed, for each line
    std::map<LineNumber, LineNumber> sameAs;
    // The text starts with the key, which holds no spaces, then " d" and the depth. The test body
    // splits on these to recover the key and the depth.
    void add(const std::string& key, int depth, LineNumber from, LineNumber seed)
    {
        lines.push_back(key + " d" + std::to_string(depth) + " from " + std::to_string(from) + " seed "
                        + std::to_string(seed));
    }
};

// An address crawlAddress rejects, like the ftp line in the list, gets an empty key instead of an
// exception. load treats an empty key as nothing to visit.
std::string keyOf(const std::string& a)
{
    try {
        return crawlAddress(a).key;
    } catch (const Error&) {
        return "";
    }
}

// Refers to the graph, scope and list without owning them, so these must outlive the World; the
// settings are held by value.
struct World {
    const FakeSiteGraph& graph;
    const LinkScope& scope;
    const std::vector<std::string>& list;
    FrontierSettings settings;

    // What loading a line shows: where it ended and the links it follows.
    std::pair<std::optional<std::string>, std::vector<CrawlAddress>> load(const std::string& key, LineNumber seed,
                                                                          const std::string& seedFinal) const
    {
        if (key.empty())
            return {};
        FakeSiteGraph::Page p = graph.visit(key);
        // A page the graph cannot reach gives no final address and no links.
        if (!p.finalAddress)
            return {};
        // The list is numbered from 1, hence seed - 1. Links are judged against the seed and
        // against where that seed was redirected.
        return {p.finalAddress, scope.followed(seedAddresses(list[seed - 1], seedFinal), p.links)};
    }

    // The walk by the rules, the whole list known from the start.
    Walk reference() const
    {
        struct Line { std::string key; int depth; LineNumber from, seed; };
        std::vector<Line> lines;
        // seen holds every key already numbered. read maps a key, or a redirect target, to the
        // line that actually loaded it.
        std::set<std::string> seen;
        std::map<std::string, LineNumber> read;
        std::map<LineNumber, std::string> seedFinal;
        Walk run;
        // With maxDepth 0, list lines are numbered but none is loaded, so sameAs stays empty.
        const bool crawl = settings.maxDepth > 0;
        // maxPages 0 means no limit. Otherwise numbering stops once the count reaches it: with
        // maxPages 3, a size of 3 is full.
        auto full = [&](std::size_t n) { return settings.maxPages && LineNumber(n) >= settings.maxPages; };
        for (const std::string& a : list) {
            if (full(lines.size()))
                break;
            // Every list line is numbered in order, even a repeat or an unreadable one, and each
            // is its own seed.
            lines.push_back({keyOf(a), 0, 0, LineNumber(lines.size()) + 1});
            seen.insert(lines.back().key);
        }
        // lines grows inside this loop, so new lines are visited in the order they were numbered:
        // a breadth-first queue.
        for (LineNumber n = 1; n <= LineNumber(lines.size()); ++n) {
            // A copy, because the push_back below may reallocate the vector.
            const Line l = lines[n - 1];
            run.add(l.key, l.depth, l.from, l.seed);
            if (!crawl)
                continue;
            auto [final, links] = load(l.key, l.seed, seedFinal[l.seed]);
            const std::string finalKey = final ? keyOf(*final) : "";
            LineNumber same = 0;
            // The repeated line is the earliest earlier one that read either this line's key or
            // the key it was redirected to.
            for (const std::string& k : {l.key, finalKey})
                if (!k.empty() && read.count(k) && read[k] < n && (!same || read[k] < same))
                    same = read[k];
            run.sameAs[n] = same;
            // emplace keeps an existing entry. A repeat maps its key to the line it repeats, so
            // later lines point to the first reader.
            read.emplace(l.key, same ? same : n);
            if (same)
                continue;
            // The redirect target is recorded too, so a later line whose key is that target counts
            // as a repeat.
            read.emplace(finalKey, n);
            // Only a seed line records its redirect, under its own number, which is also its seed
            // number.
            if (l.depth == 0 && finalKey != l.key)
                seedFinal[n] = finalKey;
            for (const CrawlAddress& a : links) {
                // A line at maxDepth adds no links: with maxDepth 2, depth-2 lines add none.
                if (l.depth >= settings.maxDepth || full(lines.size()))
                    break;
                // A link already numbered, or already read as some line's redirect target, is not
                // numbered again.
                if (!seen.count(a.key) && !read.count(a.key)) {
                    lines.push_back({a.key, l.depth + 1, n, l.seed});
                    seen.insert(a.key);
                }
            }
        }
        return run;
    }

    // The search, with a random window, list reads, commits and kills.
    Walk search(std::mt19937_64& rng, int checkpointOneIn, int killOneIn, const std::string& file) const
    {
        auto f = std::make_unique<SqliteFrontier>(file, settings);
        // What was loaded for a line handed out but not yet delivered; skipped marks a line the
        // frontier already called a repeat.
        struct Loaded { bool skipped; std::optional<std::string> final; std::vector<CrawlAddress> links; };
        std::map<LineNumber, Loaded> loaded;
        std::map<LineNumber, LineNumber> sameAs;
        // From 1 to 8 lines may be handed out ahead of the next delivery.
        const LineNumber window = 1 + rng() % 8;
        // next is the next line to hand out, toDeliver the next line to deliver; toDeliver never
        // passes next.
        LineNumber listRead = 0, next = 1, toDeliver = 1;
        bool listDone = false;
        for (long step = 0;; ++step) {
            if (step > 100000000)
                throw Error("the simulated search never ends");
            // 0–2 reads the list, 3–9 hands out a line, and 10–18 delivers one. 19 checkpoints or
            // kills with a small chance, and any step whose action cannot run does nothing.
            const int act = static_cast<int>(rng() % 20);
            if (act < 3 && !listDone) {
                // addListLine answers false once the frontier takes no more lines, and the list is
                // then ended early.
                if (listRead < LineNumber(list.size()) && f->addListLine(listRead + 1, list[listRead]))
                    ++listRead;
                else
                    f->endList(), listDone = true;
            } else if (act < 10 && next - toDeliver < window) {
                // A line the frontier cannot number yet is not handed out in this step.
                const LineAnswer a = f->line(next);
                if (a.state == LineState::Known) {
                    const CrawlLine& l = a.line;
                    // A line already marked as a repeat is not loaded; it carries an empty pair of
                    // final address and links.
                    auto [final, links] = l.sameAs ? decltype(load("", 0, "")){} : load(l.key, l.seed, l.seedFinal);
                    loaded[next++] = {l.sameAs != 0, final, links};
                }
            } else if (act < 19 && loaded.count(toDeliver)) {
                const Loaded& l = loaded[toDeliver];
                const Delivery d = f->deliver(toDeliver, l.final, l.links);
                // The frontier must confirm at delivery any repeat it announced when handing the
                // line out.
                if (l.skipped && !d.sameAs)
                    throw Error("line " + std::to_string(toDeliver) + " was skipped as a repeat, but is none");
                sameAs[toDeliver] = d.sameAs;
                loaded.erase(toDeliver++);
            } else if (act < 19 || rng() % checkpointOneIn) {
            } else if (rng() % killOneIn) { // a checkpoint
                // Commits every line delivered so far.
                f->commit(toDeliver - 1);
            } else { // a kill
                f.reset();
                f = std::make_unique<SqliteFrontier>(file, settings);
                next = toDeliver = f->committedPosition().value_or(0) + 1;
                loaded.clear();
                // Repeats recorded for lines after the commit are forgotten, since those lines
                // will be delivered again.
                sameAs.erase(sameAs.lower_bound(toDeliver), sameAs.end());
                // The list is fed again from its start, which the frontier must accept for lines
                // it already holds.
                listRead = 0, listDone = false;
            }
            // The search ends when the list is over, nothing is handed out, and the frontier has
            // no line at toDeliver.
            if (listDone && loaded.empty() && f->line(toDeliver).state == LineState::End)
                break;
        }
        Walk run;
        for (LineNumber n = 1; f->line(n).state == LineState::Known; ++n) {
            const CrawlLine l = f->line(n).line;
            run.add(l.key, l.depth, l.from, l.seed);
            // Every line is delivered by now, so with crawling on this fills sameAs for each line,
            // as the reference does.
            if (settings.maxDepth > 0 && n < toDeliver)
                run.sameAs[n] = sameAs.at(n);
        }
        return run;
    }
};

std::vector<std::string> listFor(const FakeSiteGraph& g, std::mt19937_64& rng)
{
    std::vector<std::string> list = {g.address(0), g.spelled(0, 1), "ftp://files.example/x", g.address(5),
                                     g.other(3), g.address(3), g.spelled(4, 3)};
    // Adds from 0 to 11 random lines. The shuffle starts past the first element, so the list
    // always opens with the same line.
    for (int i = 0, n = static_cast<int>(rng() % 12); i < n; ++i)
        list.push_back(rng() % 4 ? g.spelled(rng() % 400, rng()) : g.other(rng() % 400));
    std::shuffle(list.begin() + 1, list.end(), rng);
    return list;
}

} // namespace

TEST(FrontierSimulation, TheNumberingIsTheBreadthFirstWalksWhateverTheTimingAndTheKills)
{
    // Each seed fixes the graph, scope, list, settings and timing, so a failure replays from its
    // seed number.
    for (std::uint64_t seed = 1; seed <= 60; ++seed) {
        std::mt19937_64 rng(seed);
        const FakeSiteGraph graph({400 + rng() % 600, 1 + static_cast<int>(rng() % 10), 0, seed});
        // Odd seeds exclude addresses ending in /p/, then digits, then 7.
        const LinkScope scope(rng() % 3 ? Scope::Site : Scope::Any, AddressFilter({}, {seed % 2 ? "/p/\\d*7$" : "^$"}));
        const std::vector<std::string> list = listFor(graph, rng);
        // maxDepth is 0 to 4; maxPages is no limit two times in three, otherwise 1 to 300.
        const FrontierSettings settings{static_cast<int>(rng() % 5), rng() % 3 ? 0 : LineNumber(1 + rng() % 300)};
        const World world{graph, scope, list, settings};
        const Walk expected = world.reference();
        test::TempDir dir;
        // Of the rare step-19 actions, one in 4 checkpoints or kills, and one in 2 to 41 of those
        // is a kill.
        const Walk got = world.search(rng, 4, 2 + static_cast<int>(rng() % 40), dir.file("crawl.sqlite"));
        ASSERT_EQ(got.lines, expected.lines) << "seed " << seed;
        ASSERT_EQ(got.sameAs, expected.sameAs) << "seed " << seed;
        // A page is never numbered twice, and the found ones go by depth.
        std::set<std::string> keys;
        // Lines from the list's length on are found pages. The key is the text before the first
        // space, and a failed set insert means a page was numbered twice.
        for (std::size_t i = list.size(); i < got.lines.size(); ++i) {
            EXPECT_TRUE(keys.insert(got.lines[i].substr(0, got.lines[i].find(' '))).second) << got.lines[i];
            const std::string& prev = got.lines[i - 1];
            // Depths compare as the three characters " dN", which is sound because maxDepth stays
            // a single digit.
            EXPECT_LE(prev.substr(prev.find(" d"), 3), got.lines[i].substr(got.lines[i].find(" d"), 3));
        }
    }
}

TEST(FrontierSimulation, APageLinkingToAHundredThousand)
{
    std::mt19937_64 rng(7);
    const FakeSiteGraph graph({120000, 2, 100000, 7});
    const LinkScope scope(Scope::Site, AddressFilter({}, {}));
    const std::vector<std::string> list = {graph.address(1), graph.address(2)};
    // Depth 2 with no page limit, so a seed's hundred thousand links are all numbered.
    const World world{graph, scope, list, {2, 0}};
    const Walk expected = world.reference();
    EXPECT_GT(expected.lines.size(), 100000u);
    test::TempDir dir;
    // Checkpoints and kills are much rarer here, one in 500 and then one in 20.
    EXPECT_EQ(world.search(rng, 500, 20, dir.file("crawl.sqlite")).lines, expected.lines);
}
