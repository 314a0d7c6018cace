// linktrawl when its position cannot be saved: a read-only progress file or
// state folder stops the run, at its start or at a checkpoint, and the saved
// search goes on later from where it stopped.
#include "LongRunFixture.h"

namespace {

// A search saved before, of another list, stopped after line 2 of 4, in the
// program folder (or a state folder) whose position a run cannot write over.
class UnsavablePosition : public LongRunCommand {
protected:
    void SetUp() override
    {
        LongRunCommand::SetUp();
        const std::string oldList = list({addPage(1, 0), addPage(2, 0), addPage(3, 0), addPage(4, 0)}, "old.txt");
        oldProgress_ = oldList + "\r\n2\r\n4\r\nwebno\r\n1\r\nfilterno\r\n";
        oldRest_ = asText(expected(3, 4));
        saveOldSearch();
    }

    // Moves the saved search into the state folder DIR of --state-dir.
    void useStateFolder(const std::string& name)
    {
        ASSERT_EQ(::mkdir(dir.file(name).c_str(), 0777), 0);
        ASSERT_EQ(::mkdir(dir.file(name + "/engine").c_str(), 0777), 0);
        for (const char* file : {"linktrawler.ini", "linktrawlok.ini", "linktrawlno.ini"})
            QFile::remove(QString::fromStdString(dir.file(file)));
        folder_ = name + "/";
        stateArgs_ = {"--state-dir", QString::fromStdString(name)};
        saveOldSearch();
    }

    void saveOldSearch() const
    {
        dir.write(folder_ + "linktrawler.ini", oldProgress_);
        dir.write(folder_ + "linktrawlok.ini", "http://");
        dir.write(folder_ + "linktrawlno.ini", "#");
    }

    std::string stateFile(const std::string& name) const { return dir.file(folder_ + name); }

    void expectSavedSearchUnspoilt() const
    {
        EXPECT_EQ(readFile(stateFile("linktrawler.ini")), oldProgress_);
        EXPECT_EQ(readFile(stateFile("linktrawlok.ini")), "http://");
        EXPECT_EQ(readFile(stateFile("linktrawlno.ini")), "#");
        const QStringList names = QDir(QString::fromStdString(dir.file(folder_)))
                                      .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        EXPECT_EQ(names.filter(QStringLiteral(".~lt")), QStringList{}) << "temporaries left behind";
    }

    // Once its position may be written again, the saved search goes on
    // from where it stopped.
    void expectSavedSearchGoesOn()
    {
        ASSERT_EQ(::chmod(dir.file(folder_).c_str(), 0755), 0);
        ASSERT_EQ(::chmod(stateFile("linktrawler.ini").c_str(), 0644), 0);
        Outcome r = run(QStringList{"--continue"} + stateArgs_);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.out, oldRest_);
    }

    // A --jobs run that only its checkpoint can end: line 2 never answers.
    QStringList endlessJobsRun()
    {
        HttpTestServer::Response hung;
        hung.neverAnswers = true;
        server.serve("/hung.html", hung);
        list({addPage(11, 0), server.url("/hung.html"), addPage(13, 0)});
        return QStringList{"--jobs", "2", "--timeout", "3600", "--checkpoint", "1"} + stateArgs_
            + QStringList{"list.txt"};
    }

    // The run stopped, said why, and blamed no page for it.
    static void expectStoppedForThePosition(const Outcome& r)
    {
        EXPECT_EQ(r.exitCode, 1) << r.err;
        EXPECT_THAT(r.err, HasSubstr("its position cannot be saved"));
        EXPECT_THAT(r.err, Not(HasSubstr("line "))) << "a page is blamed";
    }

    std::string oldProgress_;
    std::string oldRest_;
    std::string folder_; // "" (the program folder) or "NAME/"
    QStringList stateArgs_;
};

} // namespace

TEST_F(UnsavablePosition, AReadOnlyProgressFileStopsTheRunAtItsCheckpoint)
{
    // Refused to root too: a file without write permission is never replaced.
    ASSERT_EQ(::chmod(stateFile("linktrawler.ini").c_str(), 0444), 0);
    Outcome r = run(endlessJobsRun());
    expectStoppedForThePosition(r);
    expectNoEngineProcessLeft();
    expectSavedSearchUnspoilt();

    // The stepped search: twenty pages a second apart, stopped long before
    // their end.
    std::vector<std::string> addresses;
    for (int n = 21; n <= 40; ++n)
        addresses.push_back(addPage(n, 0));
    list(addresses);
    r = run({"--interval", "1", "--checkpoint", "1", "list.txt"});
    expectStoppedForThePosition(r);
    expectNoEngineProcessLeft();
    expectSavedSearchUnspoilt();
    expectSavedSearchGoesOn();
}

TEST_F(UnsavablePosition, AnUnsavablePositionStopsTheRunAsItStarts)
{
    ASSERT_EQ(::chmod(stateFile("linktrawler.ini").c_str(), 0444), 0);
    list({addPage(11, 0), addPage(12, 0), addPage(13, 0)});
    // The position is saved as the search starts, long before its first
    // checkpoint: a run that could not save it stops before any page.
    for (const QStringList& search : {QStringList{"--jobs", "2"}, QStringList{"--interval", "1"}}) {
        SCOPED_TRACE(search.join(' ').toStdString());
        Outcome r = run(search + QStringList{"--checkpoint", "3600", "list.txt"});
        expectStoppedForThePosition(r);
        EXPECT_EQ(r.out, "");
        expectSavedSearchUnspoilt();
    }
    expectSavedSearchGoesOn();
}

TEST_F(UnsavablePosition, AReadOnlyStateFolderStopsTheRunAtItsCheckpoint)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root writes into a read-only folder; the read-only progress file stands for it";
    useStateFolder("state");
    ASSERT_EQ(::chmod(dir.file("state").c_str(), 0555), 0);
    Outcome r = run(endlessJobsRun());
    expectStoppedForThePosition(r);
    expectNoEngineProcessLeft();
    expectSavedSearchUnspoilt();
    expectSavedSearchGoesOn();
}
