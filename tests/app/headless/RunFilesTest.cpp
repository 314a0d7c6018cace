#include "app/headless/RunFiles.h"
#include "search/ProgressFile.h"

#include "../../support/TempDir.h"

#include <gtest/gtest.h>
#include <unistd.h>

using namespace lt;
using namespace lt::test;

namespace {

struct RunFilesTest : ::testing::Test {
    TempDir dir; // path with a trailing "/"
    HeadlessOptions options;

    void SetUp() override
    {
        options.outputFile = dir.file("out.jsonl");
        options.reportFile = dir.file("report.jsonl");
    }
    void writeLinks(RunFiles& files, const std::string& text)
    {
        ASSERT_EQ(::write(files.linksDescriptor(1), text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }
    LineRecord line(std::int64_t n)
    {
        LineRecord r;
        r.line = n;
        r.address = "http://h" + std::to_string(n);
        return r;
    }
    // A saved search of list at position, as the progress file has it.
    void saveSearch(const std::string& list, int position)
    {
        dir.write(kProgressFileName, list + "\r\n" + std::to_string(position) + "\r\n9\r\nwebno\r\n5\r\nfilterno\r\n");
    }
};

} // namespace

// A run killed after a checkpoint wrote on: its continuation cuts both files
// back to that checkpoint, so that together they hold every line once.
TEST_F(RunFilesTest, AContinuedRunGoesOnFromTheLastCheckpoint)
{
    {
        RunFiles files(options, dir.path(), std::nullopt);
        writeLinks(files, "1\n2\n");
        files.report(line(1));
        files.report(line(2));
        files.checkpoint(2);
        writeLinks(files, "3\n");
        files.report(line(3));
        files.checkpoint(3);
        writeLinks(files, "4 written after the checkpoint\n");
        files.report(line(4));
    }
    {
        RunFiles files(options, dir.path(), 2);
        EXPECT_EQ(readFile(options.outputFile), "1\n2\n");
        EXPECT_TRUE(files.continuesOutput());
        writeLinks(files, "3\n");
        files.report(line(3));
    }
    EXPECT_EQ(readFile(options.outputFile), "1\n2\n3\n");
    EXPECT_EQ(readFile(options.reportFile), reportLine(line(1)) + reportLine(line(2)) + reportLine(line(3)));

    // The mark of the position before the last is kept too: a kill between
    // the mark and the saved position.
    {
        RunFiles files(options, dir.path(), std::nullopt);
        writeLinks(files, "1\n");
        files.checkpoint(1);
        writeLinks(files, "2\n");
        files.checkpoint(2);
        files.checkpoint(2);
        writeLinks(files, "3\n");
    }
    RunFiles again(options, dir.path(), 1);
    EXPECT_EQ(readFile(options.outputFile), "1\n");
}

TEST_F(RunFilesTest, ANewSearchOrAnUnmarkedPositionWritesTheFilesAnew)
{
    dir.write("out.jsonl", "from before\n");
    {
        RunFiles files(options, dir.path(), std::nullopt);
        EXPECT_FALSE(files.continuesOutput());
        EXPECT_EQ(readFile(options.outputFile), "");
        writeLinks(files, "1\n");
        files.checkpoint(1);
    }
    // --continue 5: no mark of line 5.
    RunFiles files(options, dir.path(), 5);
    EXPECT_EQ(readFile(options.outputFile), "");
    // Another file than the marked one.
    HeadlessOptions other = options;
    other.outputFile = dir.file("other.jsonl");
    dir.write("other.jsonl", "x\n");
    RunFiles fresh(other, dir.path(), 1);
    EXPECT_EQ(readFile(other.outputFile), "");
}

TEST_F(RunFilesTest, AFileShorterThanItsMarkIsNotContinued)
{
    {
        RunFiles files(options, dir.path(), std::nullopt);
        writeLinks(files, "1\n2\n");
        files.checkpoint(2);
    }
    dir.write("out.jsonl", "1\n");
    try {
        RunFiles files(options, dir.path(), 2);
        FAIL() << "continued a file that lost what was written";
    } catch (const FileError& e) {
        EXPECT_NE(std::string(e.what()).find("shorter than at the last checkpoint"), std::string::npos);
    }
}

TEST_F(RunFilesTest, ResumeContinuesOnlyTheSearchOfTheSameList)
{
    dir.write("part.txt", "http://h1\nhttp://h2\n");
    HeadlessOptions o;
    o.listFile = dir.file("part.txt");
    o.resume = true;
    prepareRunFiles(o, dir.path());
    EXPECT_FALSE(o.continueAfter); // nothing saved: a new search
    saveSearch(dir.file("other.txt"), 1);
    prepareRunFiles(o, dir.path());
    EXPECT_FALSE(o.continueAfter);
    saveSearch(dir.file("part.txt"), 1);
    prepareRunFiles(o, dir.path());
    EXPECT_EQ(o.continueAfter, HeadlessOptions::kSavedPosition);

    // Addresses on the command line become the list in the state folder.
    HeadlessOptions a;
    a.addresses = {"http://a.example/", "https://b.example/"};
    prepareRunFiles(a, dir.path());
    EXPECT_EQ(readFile(a.listFile), "http://a.example/\nhttps://b.example/\n");
}
