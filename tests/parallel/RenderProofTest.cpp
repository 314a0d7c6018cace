// Which pages may be read over plain HTTP: the proof per site and shape.
#include "base/Error.h"
#include "parallel/RenderProof.h"

#include <gtest/gtest.h>

using namespace lt;

namespace {

using C = ReadingsCompared;

std::string page(int n, const char* site = "forum.example")
{
    return "http://www." + std::string(site) + "/thread/" + std::to_string(n) + ".html?page=" + std::to_string(n % 7);
}

// Routes count pages of each kind.
struct Counts {
    int browser = 0, http = 0, both = 0;
};

Counts routeAll(RenderProof& proof, int from, int to, C compared = C::Equal)
{
    Counts c;
    for (int n = from; n < to; ++n) {
        switch (proof.route(page(n))) {
        case Reading::Browser:
            ++c.browser;
            break;
        case Reading::Http:
            ++c.http;
            break;
        case Reading::Both:
        case Reading::Proof:
            ++c.both;
            proof.learn(page(n), compared);
            break;
        }
    }
    return c;
}

} // namespace

TEST(RenderProof, ASiteIsProvedAfterItsPagesInARowAndStillChecked)
{
    RenderProof proof({60, 50, 3});
    const Counts unproved = routeAll(proof, 0, 60);
    EXPECT_EQ(unproved.both, 60);
    EXPECT_EQ(proof.provedGroups(), 1);
    const Counts proved = routeAll(proof, 60, 1060);
    EXPECT_EQ(proved.both, 20); // one page in 50
    EXPECT_EQ(proved.http, 980);
    // Another site proves itself on its own.
    EXPECT_EQ(proof.route(page(1, "other.example")), Reading::Proof);
    EXPECT_EQ(proof.route("ftp://files.example/x"), Reading::Browser);
}

TEST(RenderProof, ADifferenceIsItsPathsAndMakesItsKindCareful)
{
    RenderProof proof({60, 50, 3});
    routeAll(proof, 0, 60);
    // Pages of the proved kind that run code its proving pages never ran
    // (a search page among threads) are read both ways.
    proof.learn(page(60), C::Equal, {}, false, "f", "threads");
    EXPECT_EQ(proof.routeRuns(page(61), Reading::Http, "g", "threads"), Reading::Http);
    EXPECT_EQ(proof.routeRuns(page(62), Reading::Http, "h", "search"), Reading::Both);
    const std::string list = "http://www.forum.example/list?board=7";
    EXPECT_EQ(proof.route(list), Reading::Proof); // another kind of page proves itself
    proof.learn(list, C::Differ);
    EXPECT_EQ(proof.differences(), 1);
    EXPECT_EQ(proof.route(page(100)), Reading::Http);
    // The other paths of its kind prove it again; each is read both ways the
    // first time it comes, the path that differed always.
    for (int i = 0; i < 60; ++i)
        proof.learn("http://www.forum.example/other?board=" + std::to_string(i), C::Equal);
    EXPECT_EQ(proof.route("http://www.forum.example/other?board=99"), Reading::Http);
    EXPECT_EQ(proof.route("http://www.forum.example/third?board=1"), Reading::Proof);
    EXPECT_EQ(proof.route(list), Reading::Both);
    proof.learn(list, C::Differ);
    proof.learn(list, C::Differ, "a link: http://www.forum.example/late, only in the browser's reading");
    EXPECT_EQ(proof.route(list), Reading::Browser);
    EXPECT_EQ(proof.browserReason(list), "read both ways, 3 of its pages differed (the last in a link: "
                                         "http://www.forum.example/late, only in the browser's reading)");
    // A page that differs from itself stays on the browser at once.
    proof.learn("http://forum.example/clock", C::Unstable);
    EXPECT_EQ(proof.route("http://forum.example/clock"), Reading::Browser);
}

TEST(RenderProof, PagesThatCanRunNothingAreCheckedAndTrustedUntilOneDiffers)
{
    // Routed to prove their kind, one in 50 is read both ways whatever it holds.
    RenderProof proof({60, 50, 3});
    int checks = 0;
    for (int n = 0; n < 100; ++n)
        checks += proof.route("http://docs.example/p" + std::to_string(n) + ".html") == Reading::Both;
    EXPECT_EQ(checks, 2);
    // One that could run nothing and differed all the same: its kind is
    // read both ways until proved.
    proof.learn("http://docs.example/p7.html", C::Differ, "a link", true);
    EXPECT_EQ(proof.route("http://docs.example/p8.html"), Reading::Both);
    RenderProof again({60, 50, 3});
    again.load(proof.save());
    EXPECT_EQ(again.route("http://docs.example/p9.html"), Reading::Both);
}

TEST(RenderProof, WhatPagesRunProvesItselfOnTheirSiteWhateverTheirKind)
{
    RenderProof proof({3, 50, 3});
    const std::string runs = "0123456789abcdef";
    EXPECT_EQ(proof.routeRuns("http://docs.example/a/1.html", Reading::Proof, runs, ""), Reading::Proof);
    for (const char* page : {"/a/1.html", "/b/2.html?q", "/c/3.html"})
        proof.learn(std::string("http://docs.example") + page, C::Equal, {}, false, runs);
    EXPECT_EQ(proof.routeRuns("http://docs.example/d/4.html", Reading::Proof, runs, ""), Reading::Http);
    EXPECT_EQ(proof.routeRuns("http://docs.example/d/4.html", Reading::Proof, "other", ""), Reading::Proof);
    EXPECT_EQ(proof.routeRuns("http://other.example/d/4.html", Reading::Proof, runs, ""), Reading::Proof);
    RenderProof again({3, 50, 3});
    again.load(proof.save());
    EXPECT_EQ(again.routeRuns("http://docs.example/e/5.html", Reading::Proof, runs, ""), Reading::Http);
    proof.learn("http://docs.example/f/6.html", C::Differ, "a link", false, runs);
    EXPECT_EQ(proof.routeRuns("http://docs.example/g/7.html", Reading::Proof, runs, ""), Reading::Proof);
}

TEST(RenderProof, KindsOfPagesAndTheProofKeptInTheStateFolder)
{
    EXPECT_EQ(addressShape("/t/123/p-45.html?sort=new&page=2&sort=old"), "/t/#/*.html?page&sort");
    EXPECT_EQ(addressShape("/t/123/p-45.html?sort=new&page=2&sort=old", true), "/t/#/p-#.html?page&sort");
    EXPECT_EQ(addressShape("/git-add.html?q=1"), "/*.html?q");
    EXPECT_EQ(addressShape("/"), "/");
    RenderProof proof({60, 50, 3});
    routeAll(proof, 0, 60);
    proof.learn("http://www.forum.example/list?board=7", C::Differ);
    RenderProof again({60, 50, 3});
    again.load(proof.save());
    EXPECT_EQ(again.save(), proof.save());
    EXPECT_EQ(again.route(page(300)), Reading::Http);
    EXPECT_EQ(again.route("http://www.forum.example/list?board=8"), Reading::Both);
    EXPECT_THROW(again.load("linktrawl-proof 3\nkind\tforum.example\t/*\tproved\tx\t0\ttrusting\n"), Error);
}
