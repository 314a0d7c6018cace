// What a page's plain reading decides, what a browser that could not read
// it falls back to, and what differed between two readings, in words.
#include "parallel/ReadingDifference.h"
#include "parallel/ReadingPolicy.h"

#include <gtest/gtest.h>

using namespace lt;

namespace {

using R = ParallelSettings::Render;
using S = ReadingPolicy::Step::Kind;

FetchAnswer page(std::optional<std::string> runs)
{
    FetchAnswer a;
    a.page.location = "http://site.example/p";
    a.runs = std::move(runs);
    return a;
}

FetchAnswer onlyTheBrowser(bool pageRead)
{
    FetchAnswer a;
    a.kind = FetchAnswer::Kind::NeedsBrowser;
    a.whyBrowser = "the page refreshes itself";
    a.pageRead = pageRead;
    return a;
}

FetchAnswer failed()
{
    FetchAnswer a;
    a.kind = FetchAnswer::Kind::Failed;
    a.failure = networkFailure(-310, "");
    return a;
}

} // namespace

TEST(ReadingPolicy, WhatThePlainReadingDecides)
{
    const std::optional<std::string> script = "a script";
    struct Row {
        R render;
        Reading route;
        FetchAnswer answer;
        S step;
        std::string why;
        std::string whyHttp;
    };
    const Row rows[] = {
        // Routed to prove its kind: over HTTP alone when nothing can run.
        {R::Auto, Reading::Proof, page(std::nullopt), S::Deliver, "", ReadingPolicy::kRunsNothing},
        {R::Auto, Reading::Proof, page(script), S::BothWays, "", ""},
        // A check reads it both ways whatever it holds; a proved kind is HTTP's.
        {R::Auto, Reading::Both, page(std::nullopt), S::BothWays, "", ""},
        {R::Auto, Reading::Http, page(script), S::Deliver, "", ""},
        {R::Never, Reading::Http, page(script), S::Deliver, "", ""},
        // What only the browser reads exactly: the browser's under auto;
        // under never its best, or a failure when nothing of it was read.
        {R::Auto, Reading::Proof, onlyTheBrowser(true), S::Browser, "the page refreshes itself", ""},
        {R::Never, Reading::Http, onlyTheBrowser(true), S::Deliver, "the page refreshes itself", ""},
        {R::Never, Reading::Http, onlyTheBrowser(false), S::Fail, "the page refreshes itself: only the browser reads it", ""},
        // A load that broke off ends the line in any mode.
        {R::Auto, Reading::Proof, failed(), S::Fail, "too many redirects", ""},
        {R::Never, Reading::Http, failed(), S::Fail, "too many redirects", ""},
    };
    for (const Row& row : rows) {
        const ReadingPolicy::Step step = ReadingPolicy::afterPlain(row.render, row.route, row.answer);
        SCOPED_TRACE(std::string(readingName(row.route)) + " " + row.why + row.whyHttp);
        EXPECT_EQ(step.kind, row.step);
        EXPECT_EQ(step.why, row.why);
        EXPECT_EQ(step.whyHttp, row.whyHttp);
    }
}

TEST(ReadingPolicy, APageTheBrowserCouldNotReadFallsBackWhenItsHtmlCanRunNothing)
{
    const FetchAnswer plain = page(std::nullopt);
    const FetchAnswer scripted = page("a script");
    EXPECT_EQ(ReadingPolicy::fallback(R::Auto, &plain, "too much memory"),
              "the browser could not read it (too much memory), and its HTML can run nothing");
    EXPECT_FALSE(ReadingPolicy::fallback(R::Auto, &scripted, "too much memory"));
    EXPECT_FALSE(ReadingPolicy::fallback(R::Auto, nullptr, "too much memory"));
    EXPECT_FALSE(ReadingPolicy::fallback(R::Always, &plain, "too much memory"));
    const FetchAnswer broke = failed();
    EXPECT_FALSE(ReadingPolicy::fallback(R::Auto, &broke, "too much memory"));
}

TEST(ReadingDifference, NamesWhatDiffered)
{
    const std::string at = "http://s.example/p", moved = "http://s.example/q";
    const std::vector<std::string> ab = {"http://s.example/a", "http://s.example/b"};
    const std::vector<std::string> ba = {"http://s.example/b", "http://s.example/a"};
    const std::vector<std::string> abc = {"http://s.example/a", "http://s.example/b", "http://s.example/c"};
    const std::vector<std::string> texts = {"A", "B"}, hidden = {"A", "\xC2\xB6"}, none;
    EXPECT_EQ(readingDifference({at, ab, texts}, {at, ab, texts}), "");
    EXPECT_EQ(readingDifference({at, ab, none}, {moved, ab, none}),
              "the final address (http://s.example/p in the browser, http://s.example/q over HTTP)");
    EXPECT_EQ(readingDifference({at, abc, none}, {at, ab, none}),
              "a link: http://s.example/c, only in the browser's reading");
    EXPECT_EQ(readingDifference({at, ab, none}, {at, abc, none}), "a link: http://s.example/c, only over HTTP");
    EXPECT_EQ(readingDifference({at, ab, none}, {at, ba, none}), "the links' order (from http://s.example/a on)");
    EXPECT_EQ(readingDifference({at, ab, texts}, {at, ab, hidden}),
              "the text of http://s.example/b (\"B\" in the browser, \"\xC2\xB6\" over HTTP)");
}
