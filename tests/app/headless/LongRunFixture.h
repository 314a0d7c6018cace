#pragma once
// The fixture of the long-run command tests: a list of pages on the test
// server, runs killed and continued, and what must hold after them.
#include "CommandFixture.h"
#include "LinkRecord.h"
#include "ProcessTree.h"

#include <QDir>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <gmock/gmock.h>
#include <iostream>
#include <map>
#include <random>
#include <regex>
#include <set>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>
#include <vector>

using namespace lt::test;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

// Kills of the command counted over the whole program, for --gtest_repeat:
// one count however many files include this fixture.
inline int totalKills = 0;

namespace {

// The records of a JSON Lines output. A run killed in the middle of a write
// may leave part of a line at the end: with tail given it goes there, and
// is no record; without, the output must end with a whole line.
std::vector<Record> parseRecords(const std::string& text, std::string* tail = nullptr)
{
    std::vector<Record> records;
    std::size_t from = 0;
    for (std::size_t at; (at = text.find('\n', from)) != std::string::npos; from = at + 1) {
        const QByteArray line = QByteArray::fromStdString(text.substr(from, at - from));
        QJsonParseError error{};
        const QJsonObject o = QJsonDocument::fromJson(line, &error).object();
        EXPECT_EQ(error.error, QJsonParseError::NoError) << line.toStdString();
        EXPECT_EQ(o.size(), 4) << line.toStdString();
        records.push_back(Record{o.value("line").toInteger(), o.value("page").toString().toStdString(),
                                 o.value("link").toString().toStdString()});
    }
    if (tail)
        *tail = text.substr(from);
    else
        EXPECT_EQ(text.substr(from), "") << "the output does not end with a line break";
    return records;
}

bool startsWith(const std::string& text, const std::string& head)
{
    return text.compare(0, head.size(), head) == 0;
}

// The seed of a test's random choices; LINKTRAWL_TEST_SEED makes a failed
// test choose as it did.
unsigned testSeed()
{
    const char* fixed = std::getenv("LINKTRAWL_TEST_SEED");
    return fixed && *fixed ? static_cast<unsigned>(std::strtoul(fixed, nullptr, 10)) : std::random_device{}();
}

class LongRunCommand : public CommandFixture {
protected:
    // Page n: three links the default rules accept, and some they do not;
    // its answer is held for delayMs.
    std::string addPage(int n, int delayMs)
    {
        const std::string k = std::to_string(n);
        HttpTestServer::Response r;
        r.body = "<a href='/" + k + "/a'>a</a><a href='/" + k + "/A'>repeat</a><a href='/" + k + "/b#f'>b</a>"
                 "<a href='https://secure.example/" + k + "'>s</a><a href='http://other.example/" + k + "'>o</a>"
                 "<a href='mailto:a@example.com'>m</a>";
        r.delayMs = delayMs;
        server.serve("/p" + k + ".html", r);
        const std::string address = server.url("/p" + k + ".html");
        accepted_[address] = {server.url("/" + k + "/a"), server.url("/" + k + "/b#f"), "https://secure.example/" + k,
                              "http://other.example/" + k};
        return address;
    }

    // list.txt (CR LF) of pages 1..count; returns its path.
    std::string makeList(int count, int delayMs)
    {
        std::vector<std::string> addresses;
        for (int n = 1; n <= count; ++n)
            addresses.push_back(addPage(n, delayMs));
        return list(addresses);
    }

    std::string list(const std::vector<std::string>& addresses, const std::string& name = "list.txt")
    {
        lines_ = addresses;
        std::string text;
        for (const std::string& a : addresses)
            text += a + "\r\n";
        return dir.write(name, text);
    }

    // What lines first..last of the list give.
    std::vector<Record> expected(long long first, long long last) const
    {
        std::vector<Record> records;
        for (long long line = std::max(first, 1LL); line <= last; ++line) {
            const std::string& address = lines_.at(static_cast<std::size_t>(line - 1));
            auto it = accepted_.find(address);
            if (it != accepted_.end())
                for (const std::string& link : it->second)
                    records.push_back(Record{line, address, link});
        }
        return records;
    }

    // The lines of a progress file (CR LF); empty when there is none.
    std::vector<std::string> progressLines(const std::string& path) const
    {
        const std::string text = readFile(path);
        std::vector<std::string> lines;
        std::size_t from = 0;
        for (std::size_t at; (at = text.find("\r\n", from)) != std::string::npos; from = at + 2)
            lines.push_back(text.substr(from, at - from));
        EXPECT_EQ(text.substr(from), "") << path << " is not whole: " << text;
        return lines;
    }

    bool exists(const std::string& name) const { return QFile::exists(QString::fromStdString(dir.file(name))); }

    // The processes of the command and its engine: all of them, and only
    // they, have the data folder of the test in their environment.
    std::vector<pid_t> engineProcesses() const
    {
        return processesWithEnvironment("XDG_DATA_HOME=" + dir.file("data"));
    }

    // A command killed with SIGKILL cannot end its engine; the engine's
    // processes see it gone and end, before the next run starts.
    void awaitEngineGone()
    {
        if (QTest::qWaitFor([this] { return engineProcesses().empty(); }, 20000))
            return;
        const auto left = engineProcesses();
        ADD_FAILURE() << "engine processes outlived the killed command by 20 s:" << describeProcesses(left);
        for (pid_t pid : left)
            ::kill(pid, SIGKILL);
    }

    void expectNoEngineProcessLeft() const
    {
        const auto left = engineProcesses();
        EXPECT_THAT(left, IsEmpty()) << describeProcesses(left);
    }

    static void reportKills(const std::string& what, int kills)
    {
        totalKills += kills;
        ::testing::Test::RecordProperty(what, kills);
        std::cout << "[ kills    ] " << what << ": " << kills << " (" << totalKills << " in this program so far)"
                  << std::endl;
    }

    // When the runs of killAndContinue are killed.
    struct KillPlan {
        int maxKills = 1;
        // 0: each run once a random share of what it has left is written.
        // n: the first run once the links of one of the list's last n lines
        // (the last one aside) are out, while the lines after it are in
        // flight; each run after it, on an even chance, as with 0.
        int aimAtLast = 0;
        // Without the uninterrupted run, the outputs are compared with what
        // the pages give, which is what that run writes (as the other kill
        // tests show): a stepped run of a long list takes too long twice.
        bool referenceRun = true;
    };

    // The line numbers of the whole records in a JSON Lines output, read
    // while it is written: a line being written is no fault here.
    static std::vector<long long> writtenLines(const std::string& text)
    {
        std::vector<long long> lines;
        static const std::string head = "{\"line\":";
        std::size_t from = 0;
        for (std::size_t at; (at = text.find('\n', from)) != std::string::npos; from = at + 1)
            if (text.compare(from, head.size(), head) == 0)
                lines.push_back(std::strtoll(text.c_str() + from + head.size(), nullptr, 10));
        return lines;
    }

    static std::string describeLines(const std::vector<Record>& records)
    {
        if (records.empty())
            return "none";
        std::set<long long> lines;
        for (const Record& record : records)
            lines.insert(record.line);
        return std::to_string(*lines.begin()) + "-" + std::to_string(*lines.rbegin()) + " ("
            + std::to_string(lines.size()) + " lines, " + std::to_string(records.size()) + " records)";
    }

    // Runs the search (startArgs fresh, continueArgs with --continue) and
    // kills it with SIGKILL as plan says, up to plan.maxKills times, each
    // time going on with --continue from the position it saved; the last run
    // ends on its own. What must hold for any moment of the kills is checked
    // after each run. Each run is told on standard output: its moment, the
    // positions saved before and after it, the lines it wrote, its time.
    // Returns the number of kills.
    int killAndContinue(const std::string& mode, const QStringList& startArgs, const QStringList& continueArgs,
                        int pages, int delayMs, const KillPlan& plan)
    {
        const unsigned seed = testSeed();
        SCOPED_TRACE("LINKTRAWL_TEST_SEED=" + std::to_string(seed));
        std::cout << "[ seed     ] " << mode << ": LINKTRAWL_TEST_SEED=" << seed << std::endl;
        std::mt19937 random(seed);
        const std::string listFile = makeList(pages, delayMs);
        const std::vector<Record> reference = expected(1, pages);

        // The uninterrupted run. Its position is not one for the killed runs
        // to continue from: it goes, and the first of them starts afresh.
        qint64 referenceMs = -1;
        if (plan.referenceRun) {
            QElapsedTimer clock;
            clock.start();
            Outcome r = run(startArgs + QStringList{"--format", "jsonl", "list.txt"});
            referenceMs = clock.elapsed();
            EXPECT_EQ(r.exitCode, 0) << r.err;
            EXPECT_EQ(parseRecords(r.out), reference);
            EXPECT_TRUE(QFile::remove(QString::fromStdString(dir.file("linktrawler.ini")))) << "no position saved";
            expectNoEngineProcessLeft();
            std::cout << "[ run      ] " << mode << " uninterrupted: " << referenceMs << " ms" << std::endl;
            if (::testing::Test::HasFailure())
                return 0;
        }

        long long position = 0;                          // saved before the run
        std::vector<Record> merged;                      // all outputs, repeats dropped
        std::set<std::pair<long long, std::string>> seen; // (line, link) in merged
        int kills = 0;
        int repeats = 0;
        std::string killedAfter; // the saved positions the kills left
        for (int k = 0;; ++k) {
            // The moment: once a random share of what is left is written
            // (none: while the engine starts), and up to a second more.
            const auto left = static_cast<int>(expected(position + 1, pages).size());
            int afterLines = std::uniform_int_distribution<int>(0, left)(random);
            const int afterMs = std::uniform_int_distribution<int>(0, 1000)(random);
            bool kill = kills < plan.maxKills;
            long long afterLine = -1; // the aimed line
            if (plan.aimAtLast > 0) {
                if (k == 0) {
                    afterLine = std::uniform_int_distribution<long long>(pages - plan.aimAtLast + 1, pages - 1)(random);
                    afterLines = static_cast<int>(expected(1, afterLine).size());
                } else {
                    kill = kill && std::bernoulli_distribution(0.5)(random);
                }
            }
            const std::string moment = kill ? (afterLine > 0 ? "line " + std::to_string(afterLine) + " out"
                                                             : std::to_string(afterLines) + " output lines")
                    + " +" + std::to_string(afterMs) + " ms"
                                            : std::string("not killed");
            SCOPED_TRACE("run " + std::to_string(k) + " after line " + std::to_string(position) + ", " + moment);
            // Killed before its first checkpoint, a run has saved nothing:
            // the next one starts afresh.
            const bool saved = exists("linktrawler.ini");
            const std::string out = "out-" + std::to_string(k) + ".jsonl";
            const std::string save = "saved-" + std::to_string(k) + ".txt";
            QStringList args = saved ? QStringList{"--continue"} + continueArgs : startArgs;
            args += {"--checkpoint", "1", "--format", "jsonl", "--save", QString::fromStdString(save)};
            if (!saved)
                args += "list.txt";
            QProcess p;
            p.setStandardOutputFile(QString::fromStdString(dir.file(out)));
            QElapsedTimer clock;
            clock.start();
            start(p, args);
            // When each line's links were first seen, from the start.
            std::map<long long, qint64> seenAt;
            const auto look = [&] {
                const std::vector<long long> lines = writtenLines(readFile(dir.file(out)));
                for (const long long line : lines)
                    seenAt.emplace(line, clock.elapsed());
                return lines.size();
            };
            bool killed = false;
            if (kill) {
                const bool written = QTest::qWaitFor(
                    [&] {
                        return look() >= static_cast<std::size_t>(afterLines) || p.state() != QProcess::Running;
                    },
                    120000);
                if (written
                    && !QTest::qWaitFor(
                        [&] {
                            look();
                            return p.state() != QProcess::Running;
                        },
                        afterMs))
                    killed = ::kill(static_cast<pid_t>(p.processId()), SIGKILL) == 0;
            }
            // A run that outlives the wait is killed below.
            (void)QTest::qWaitFor(
                [&] {
                    look();
                    return p.state() != QProcess::Running;
                },
                120000);
            const qint64 wallMs = clock.elapsed();
            Outcome r = finish(p, 1000);
            // A kill that came as the run ended by itself.
            killed = killed && r.exitCode == -1;

            std::string tail;
            const std::vector<Record> records = parseRecords(readFile(dir.file(out)), killed ? &tail : nullptr);
            long long after = position;
            if (exists("linktrawler.ini")) {
                const auto progress = progressLines(dir.file("linktrawler.ini"));
                EXPECT_EQ(progress.size(), 6u);
                if (progress.size() >= 3) {
                    EXPECT_EQ(progress[0], listFile);
                    after = std::stoll(progress[1]);
                    EXPECT_EQ(progress[2], std::to_string(pages));
                }
            }
            EXPECT_GE(after, position);
            std::cout << "[ run      ] " << mode << " run " << k << ": from " << position << ", " << moment << ": "
                      << (killed ? "killed" : "ended, exit " + std::to_string(r.exitCode)) << ", saved " << after
                      << ", wrote " << describeLines(records) << ", " << wallMs << " ms" << std::endl;
            // A run that takes far longer than it should: what it did, when.
            const qint64 slowMs = referenceMs >= 0 ? 2 * referenceMs + 10000 : (pages - position) * 2000 + 15000;
            if (!r.err.empty() || wallMs > slowMs) {
                std::string timeline;
                for (const auto& [line, ms] : seenAt)
                    timeline += " " + std::to_string(line) + "@" + std::to_string(ms);
                std::cout << "[ slow     ] " << (wallMs > slowMs ? "over " + std::to_string(slowMs) + " ms" : "")
                          << " lines first seen at (ms):" << timeline << "\n  standard error: " << r.err
                          << std::endl;
            }

            // The run wrote the lines after the position it started from,
            // from the first on, in order.
            for (const Record& record : records)
                EXPECT_GT(record.line, position) << record;
            const auto rest = expected(position + 1, pages);
            EXPECT_TRUE(records.size() <= rest.size() && std::equal(records.begin(), records.end(), rest.begin()))
                << ::testing::PrintToString(records);
            for (const Record& record : records) {
                if (seen.insert({record.line, record.link}).second) {
                    merged.push_back(record);
                } else {
                    ++repeats;
                    EXPECT_GT(record.line, position) << "repeated: " << record;
                }
            }
            // Nothing up to the saved position is missing.
            const auto upToSaved = expected(1, after);
            EXPECT_TRUE(merged.size() >= upToSaved.size()
                        && std::equal(upToSaved.begin(), upToSaved.end(), merged.begin()))
                << "saved position " << after << ", outputs so far: " << ::testing::PrintToString(merged);
            // The --save file holds, from its start, what the checkpoints
            // made it hold.
            const std::string savedText = readFile(dir.file(save));
            if (after > position) {
                EXPECT_TRUE(startsWith(savedText, asText(expected(position + 1, after), "\r\n"))) << savedText;
            }

            if (!killed) {
                EXPECT_EQ(r.exitCode, 0) << r.err;
                EXPECT_EQ(after, pages);
                EXPECT_EQ(savedText, asText(expected(position + 1, pages), "\r\n"));
                expectNoEngineProcessLeft();
                break;
            }
            ++kills;
            killedAfter += " " + std::to_string(after);
            awaitEngineGone();
            position = after;
            if (::testing::Test::HasFailure())
                break;
        }
        // Every line of the list has its links in one of the outputs.
        std::set<long long> missing;
        for (long long line = 1; line <= pages; ++line)
            missing.insert(line);
        for (const Record& record : merged)
            missing.erase(record.line);
        EXPECT_THAT(missing, IsEmpty()) << "lines without their links";
        EXPECT_EQ(merged, reference);
        ::testing::Test::RecordProperty("repeated_records", repeats);
        std::cout << "[ kills    ] saved positions after the kills:" << killedAfter << "; records written again: "
                  << repeats << std::endl;
        return kills;
    }

    std::vector<std::string> lines_;
    std::map<std::string, std::vector<std::string>> accepted_;
};

} // namespace
