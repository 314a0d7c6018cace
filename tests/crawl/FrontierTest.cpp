// The frontier's numbering, its bounds, and what a kill leaves of it.
#include "crawl/SqliteFrontier.h"
#include "support/ErrorOf.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace lt;
using lt::test::errorOf;

namespace {

std::vector<CrawlAddress> links(std::initializer_list<const char*> paths)
{
    std::vector<CrawlAddress> out;
    for (const char* p : paths)
        out.push_back(crawlAddress(std::string("http://a.example/") + p));
    return out;
}

struct Frontiers : ::testing::Test {
    test::TempDir dir;
    std::unique_ptr<SqliteFrontier> f;
    void open(FrontierSettings s) { f = std::make_unique<SqliteFrontier>(dir.file("crawl.sqlite"), s); }
    std::string at(LineNumber n)
    {
        const LineAnswer a = f->line(n);
        if (a.state != LineState::Known)
            return a.state == LineState::End ? "end" : "not yet";
        const CrawlLine& l = a.line;
        return l.address + " d" + std::to_string(l.depth) + " from " + std::to_string(l.from) + " seed "
            + std::to_string(l.seed) + (l.sameAs ? " same as " + std::to_string(l.sameAs) : "");
    }
};

} // namespace

TEST_F(Frontiers, BreadthFirstWhileTheListStreamsRepeatsAndRedirects)
{
    open({2, 0});
    ASSERT_TRUE(f->addListLine(1, "http://a.example/a"));
    ASSERT_TRUE(f->addListLine(2, "http://a.example/b"));
    // Found before the list ends: they wait; the list's own b is not new.
    EXPECT_EQ(f->deliver(1, std::nullopt, links({"c", "b", "d", "c#2", "a"})).added, 2u);
    f->addListLine(3, "HTTP://A.EXAMPLE/a#x");
    f->addListLine(4, "http://a.example/d"); // takes d over from the waiting link
    f->addListLine(5, "ftp://a.example/");
    EXPECT_EQ(at(3), "HTTP://A.EXAMPLE/a#x d0 from 0 seed 3 same as 1");
    EXPECT_EQ(at(6), "not yet");
    f->endList();
    EXPECT_EQ(at(6), "http://a.example/c d1 from 1 seed 1");
    EXPECT_EQ(at(7), "not yet");
    EXPECT_EQ(f->deliver(2, "http://a.example/b", links({"e", "c"})).added, 1u);
    EXPECT_EQ(at(7), "http://a.example/e d1 from 2 seed 2");
    EXPECT_EQ(f->deliver(3, std::nullopt, {}).sameAs, 1);
    // d is redirected to e, which line 7 has but nobody has read: d reads it.
    EXPECT_EQ(f->deliver(4, "http://a.example/e#top", links({"f"})).sameAs, 0);
    EXPECT_EQ(at(7), "http://a.example/e d1 from 2 seed 2 same as 4");
    EXPECT_EQ(at(8), "http://a.example/f d1 from 4 seed 4");
    f->deliver(5, std::nullopt, {});
    f->deliver(6, "http://a.example/c", links({"g", "h"}));
    EXPECT_EQ(f->deliver(7, "http://a.example/e", links({"i"})).sameAs, 4);
    EXPECT_EQ(at(10), "http://a.example/h d2 from 6 seed 1");
    // Line 8 adds at depth 2, the last: none of the lines left can add one.
    EXPECT_EQ(f->deliver(8, "http://a.example/b", {}).sameAs, 2); // redirected to a page line 2 read
    EXPECT_EQ(at(11), "end");
    EXPECT_EQ(at(9), "http://a.example/g d2 from 6 seed 1");
    EXPECT_EQ(f->deliver(9, std::nullopt, links({"z"})).added, 0u);
    EXPECT_NE(errorOf([&] { f->deliver(11, std::nullopt, {}); }).find("out of order"), std::string::npos);
}

TEST_F(Frontiers, AKillNineLeavesTheLastCommit)
{
    const pid_t child = fork();
    if (child == 0) {
        SqliteFrontier k(dir.file("crawl.sqlite"), {1, 0});
        k.addListLine(1, "http://a.example/a");
        k.deliver(1, std::nullopt, links({"b", "c"}));
        k.commit(1);
        k.addListLine(2, "http://a.example/x");
        k.endList();
        k.deliver(2, std::nullopt, links({"d"}));
        ::kill(::getpid(), SIGKILL);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    open({1, 0});
    EXPECT_EQ(f->committedPosition(), 1);
    EXPECT_EQ(f->lineCount(), 1);
    EXPECT_EQ(at(2), "not yet");
    // The run goes on from its position: what it does again changes nothing.
    EXPECT_EQ(f->deliver(1, std::nullopt, links({"y"})).added, 0u);
    EXPECT_TRUE(f->addListLine(1, "http://a.example/a"));
    EXPECT_NE(errorOf([&] { f->addListLine(1, "http://a.example/z"); }).find("not what it was"), std::string::npos);
    f->addListLine(2, "http://a.example/x");
    f->endList();
    EXPECT_EQ(at(4), "http://a.example/c d1 from 1 seed 1");
    f.reset();
    EXPECT_NE(errorOf([&] { open({3, 0}); }).find("begun with --depth 1"), std::string::npos);
}

// What --max-pages cut is counted, each page once, and kept with a commit.
TEST_F(Frontiers, PagesFoundPastMaxPagesAreCountedOnce)
{
    open({2, 3});
    f->addListLine(1, "http://a.example/a");
    f->deliver(1, std::nullopt, links({"b", "c", "d", "e"})); // waiting: the list goes on
    EXPECT_TRUE(f->addListLine(2, "http://a.example/x"));
    f->endList();
    EXPECT_EQ(f->leftWaiting(), 3); // c, d and e
    EXPECT_FALSE(f->addListLine(3, "http://a.example/y"));
    f->deliver(2, std::nullopt, links({"e", "f", "f#2", "a"}));
    EXPECT_EQ(f->leftWaiting(), 4);
    f->commit(2);
    f.reset();
    open({2, 3});
    EXPECT_EQ(f->leftWaiting(), 4);
}
