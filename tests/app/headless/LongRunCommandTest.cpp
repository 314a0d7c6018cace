// linktrawl on long runs, end to end on the real engine: runs killed at any
// moment and continued from their checkpoints, renderers killed under a
// --jobs run, no engine process left behind.
#include "LongRunFixture.h"

TEST_F(LongRunCommand, JobsKilledAtAnyMomentGoOnFromTheirCheckpoints)
{
    // The run killed and the run that continues it both search with four jobs; the number of kills
    // made is recorded under a name of its own for each test.
    const int kills = killAndContinue("jobs", {"--jobs", "4"}, {"--jobs", "4"}, 40, 150, KillPlan{6});
    reportKills("jobs_kills", kills);
}

TEST_F(LongRunCommand, TheSteppedSearchKilledAtAnyMomentGoesOnFromItsCheckpoints)
{
    // The stepped counterpart: both runs use --interval 1 instead of --jobs.
    const int kills = killAndContinue("stepped", {"--interval", "1"}, {"--interval", "1"}, 6, 0, KillPlan{2});
    reportKills("stepped_kills", kills);
}

// The list's last lines in flight at the kill: the position saved is near
// the list's end, and the continued run (killed too on an even chance)
// searches its last lines alone. Many seeds: --gtest_repeat.
TEST_F(LongRunCommand, JobsKilledWithTheirLastLinesInFlightLoseNoLine)
{
    const int kills = killAndContinue("jobs", {"--jobs", "4"}, {"--jobs", "4"}, 30, 200, KillPlan{3, 6});
    reportKills("jobs_end_kills", kills);
}

TEST_F(LongRunCommand, TheSteppedSearchKilledWithItsLastLinesInFlightLosesNoLine)
{
    const int kills = killAndContinue("stepped", {"--interval", "1"}, {"--interval", "1"}, 30, 0, KillPlan{3, 6, false});
    reportKills("stepped_end_kills", kills);
}

TEST_F(LongRunCommand, RenderersKilledUnderAJobsRunLoseNoLineSilently)
{
    // The seed is printed with any failure through SCOPED_TRACE, so a failing pattern of pauses
    // and victims can be run again.
    const unsigned seed = testSeed();
    SCOPED_TRACE("LINKTRAWL_TEST_SEED=" + std::to_string(seed));
    std::mt19937 random(seed);
    const int pages = 40;
    makeList(pages, 150);

    QProcess p;
    start(p, {"--jobs", "4", "--format", "jsonl", "list.txt"});
    // The command's own pid, from which its renderer processes are found on each round.
    const auto pid = static_cast<pid_t>(p.processId());
    int kills = 0;
    // At most five kills, each after a random pause of 100 to 700 ms.
    for (int i = 0; i < 5; ++i) {
        QTest::qWait(std::uniform_int_distribution<int>(100, 700)(random));
        std::vector<pid_t> renderers;
        // Waits up to 30 s until a renderer shows or the command has ended; the assignment inside
        // the lambda keeps the list last seen for the pick below.
        const bool found = QTest::qWaitFor(
            [&] { return !(renderers = renderersOf(pid)).empty() || p.state() != QProcess::Running; }, 30000);
        // Once the command has ended there is nothing left to kill, so the rounds stop early.
        if (!found || renderers.empty())
            break;
        const pid_t victim = renderers[std::uniform_int_distribution<std::size_t>(0, renderers.size() - 1)(random)];
        // A kill is counted only when it succeeds, since the chosen renderer may already have
        // exited.
        if (::kill(victim, SIGKILL) == 0)
            ++kills;
    }
    Outcome r = finish(p, 120000);
    // A run that ended before any kill would prove nothing about lost lines, so it fails here.
    ASSERT_GE(kills, 1) << "the run ended before a renderer could be killed";
    expectNoEngineProcessLeft();

    // Lines reported on standard error, with their addresses.
    std::map<long long, int> reported;
    // Captures the line number and the address in parentheses, so each report can be checked
    // against the list line it names.
    const std::regex report(R"(line (\d+) \(([^)]*)\): )");
    for (auto it = std::sregex_iterator(r.err.begin(), r.err.end(), report); it != std::sregex_iterator(); ++it) {
        const long long line = std::stoll((*it)[1]);
        ASSERT_GE(line, 1);
        ASSERT_LE(line, pages);
        // Report numbers start at 1, hence the index line - 1 into the list's lines.
        EXPECT_EQ((*it)[2], lines_[static_cast<std::size_t>(line - 1)]);
        ++reported[line];
    }
    const std::vector<Record> records = parseRecords(r.out);
    std::map<long long, std::vector<Record>> byLine;
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (i > 0) {
            // Even with four jobs in flight, records must come out in list order.
            EXPECT_LE(records[i - 1].line, records[i].line) << "out of list order at " << records[i];
        }
        byLine[records[i].line].push_back(records[i]);
    }
    // Each line is either reported with no links or has exactly its expected links: a line may be
    // lost only loudly.
    for (long long line = 1; line <= pages; ++line) {
        if (reported.count(line)) {
            EXPECT_THAT(byLine[line], IsEmpty()) << "line " << line << " is reported, yet has links";
        } else {
            EXPECT_EQ(byLine[line], expected(line, line)) << "line " << line;
        }
    }
    // Exit status 3 is expected exactly when some line was reported, as for the failed loads in
    // the other tests.
    EXPECT_EQ(r.exitCode, reported.empty() ? 0 : 3) << r.err;
    const auto progress = progressLines(dir.file("linktrawler.ini"));
    ASSERT_GE(progress.size(), 2u);
    // After a full run the second progress entry is the position saved, which must be the list's
    // last line.
    EXPECT_EQ(progress[1], std::to_string(pages));
    RecordProperty("renderer_kills", kills);
    RecordProperty("lines_reported", static_cast<int>(reported.size()));
    std::cout << "[ kills    ] renderers: " << kills << ", lines reported: " << reported.size() << std::endl;
}

// A run killed, then continued while its renderers are killed from outside:
// every line after the saved position is read with its links, or reported,
// once, and the run ends.
TEST_F(LongRunCommand, AContinuedRunWhoseRenderersAreKilledAccountsForEveryLine)
{
    const unsigned seed = testSeed();
    SCOPED_TRACE("LINKTRAWL_TEST_SEED=" + std::to_string(seed));
    std::mt19937 random(seed);
    const int pages = 30;
    makeList(pages, 200);

    QProcess first;
    first.setStandardOutputFile(QString::fromStdString(dir.file("first.jsonl")));
    // --checkpoint 1 with output to a file, so records can be polled while the run goes on.
    start(first, {"--jobs", "4", "--checkpoint", "1", "--format", "jsonl", "list.txt"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return parseRecords(readFile(dir.file("first.jsonl")), nullptr).size() >= 20; },
                                60000));
    QTest::qWait(1500); // a checkpoint past the first lines
    ::kill(static_cast<pid_t>(first.processId()), SIGKILL);
    finish(first);
    // The killed run's engine processes must be gone before the second run starts, so the leftover
    // check below sees only the second run's.
    awaitEngineGone();
    const auto progress = progressLines(dir.file("linktrawler.ini"));
    ASSERT_GE(progress.size(), 2u);
    const long long saved = std::stoll(progress[1]);
    // A saved position short of the list's end leaves lines for the continued run to do.
    ASSERT_LT(saved, pages);

    QProcess second;
    // No list is named: --continue takes up the run saved in the working directory.
    start(second, {"--continue", "--jobs", "4", "--format", "jsonl"});
    const auto pid = static_cast<pid_t>(second.processId());
    int kills = 0;
    // Stops early once the continued run has ended.
    for (int i = 0; i < 4 && second.state() == QProcess::Running; ++i) {
        QTest::qWait(std::uniform_int_distribution<int>(150, 600)(random));
        const std::vector<pid_t> renderers = renderersOf(pid);
        if (!renderers.empty()
            && ::kill(renderers[std::uniform_int_distribution<std::size_t>(0, renderers.size() - 1)(random)], SIGKILL)
                == 0)
            ++kills;
    }
    Outcome r = finish(second, 120000);
    // An exit code of -1 here means the run never finished within the two minutes.
    ASSERT_NE(r.exitCode, -1) << "the continued run did not end: " << r.err;
    expectNoEngineProcessLeft();
    std::set<long long> reported;
    const std::regex report(R"(line (\d+) \()");
    for (auto it = std::sregex_iterator(r.err.begin(), r.err.end(), report); it != std::sregex_iterator(); ++it)
        EXPECT_TRUE(reported.insert(std::stoll((*it)[1])).second) << "reported twice: " << (*it)[1];
    std::map<long long, std::vector<Record>> byLine;
    for (const Record& record : parseRecords(r.out))
        byLine[record.line].push_back(record);
    // The map is ordered, so its first key is the lowest line written; it must lie past the saved
    // position.
    EXPECT_TRUE(byLine.empty() || byLine.begin()->first > saved) << "a line before the saved position again";
    for (long long line = saved + 1; line <= pages; ++line) {
        if (reported.count(line))
            EXPECT_THAT(byLine[line], IsEmpty()) << line;
        else
            EXPECT_EQ(byLine[line], expected(line, line)) << line;
    }
    EXPECT_EQ(r.exitCode, reported.empty() ? 0 : 3) << r.err;
    std::cout << "[ kills    ] renderers in the continued run: " << kills << ", lines reported: " << reported.size()
              << std::endl;
}

TEST_F(LongRunCommand, NoEngineProcessOutlivesTheCommand)
{
    makeList(8, 300);
    // Runs both search modes, --jobs and --interval, with the same checks.
    for (const QStringList& search : {QStringList{"--jobs", "4"}, QStringList{"--interval", "1"}}) {
        SCOPED_TRACE(search.join(' ').toStdString());
        QProcess p;
        start(p, search + QStringList{"list.txt"});
        // The engine's processes are seen while the command runs.
        const auto command = static_cast<pid_t>(p.processId());
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                const auto all = engineProcesses();
                // The command's own pid is left out, so only engine processes count.
                return std::any_of(all.begin(), all.end(), [&](pid_t pid) { return pid != command; });
            },
            30000));
        Outcome r = finish(p);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.out, asText(expected(1, 8)));
        expectNoEngineProcessLeft();
    }
}

