// Signals that end a run, sent as users' tools send them: to the command
// alone, to its whole process group (timeout(1), systemctl stop, a closed
// terminal), and timeout(1) itself around a run.
#include "CommandFixture.h"
#include "ProcessTree.h"

#include <QTest>
#include <csignal>
#include <gmock/gmock.h>
#include <unistd.h>

using namespace lt::test;
using ::testing::IsEmpty;

namespace {

constexpr int kPages = 12;

class SignalCommand : public CommandFixture {
protected:
    void SetUp() override
    {
        CommandFixture::SetUp();
        std::string text;
        for (int n = 1; n <= kPages; ++n) {
            HttpTestServer::Response r;
            r.body = "<a href='/" + std::to_string(n) + "/a'>a</a>";
            // The first page comes at once, so that a run is stopped with
            // pages in flight.
            r.delayMs = n == 1 ? 0 : 700;
            server.serve("/p" + std::to_string(n), r);
            text += server.url("/p" + std::to_string(n)) + "\n";
        }
        dir.write("list.txt", text);
    }

    std::string linksOf(int first, int last) const
    {
        std::string s;
        for (int n = first; n <= last; ++n)
            s += server.url("/" + std::to_string(n) + "/a") + "\n";
        return s;
    }

    int savedPosition() const
    {
        const std::string ini = readFile(dir.file("linktrawler.ini"));
        const std::size_t at = ini.find("\r\n");
        return at == std::string::npos ? -1 : std::atoi(ini.c_str() + at + 2);
    }

    std::vector<pid_t> engineLeft() const { return processesWithEnvironment("XDG_DATA_HOME=" + dir.file("data")); }

    // Starts the run in a process group of its own, sends the signal once
    // its first page is out, and checks that the run ends at once, as the
    // signal says, with what it wrote saved. Returns the position saved.
    int stopWith(const QStringList& search, int signal, bool toGroup)
    {
        SCOPED_TRACE("signal " + std::to_string(signal) + (toGroup ? " to the group" : " to the command"));
        QFile::remove(QString::fromStdString(dir.file("linktrawler.ini")));
        QProcess p;
        p.setChildProcessModifier([] { ::setsid(); });
        start(p, search + QStringList{"list.txt"});
        EXPECT_TRUE(waitForLine(p)) << p.readAllStandardError().toStdString();
        const auto pid = static_cast<pid_t>(p.processId());
        ::kill(toGroup ? -pid : pid, signal);
        // Ctrl-C reads the pages in flight first: some 0.7 s each.
        Outcome r = finish(p, 15000);
        EXPECT_EQ(r.exitCode, 128 + signal) << r.err;
        const int position = savedPosition();
        EXPECT_GE(position, 1) << r.err;
        EXPECT_LT(position, kPages) << r.err;
        EXPECT_EQ(r.out, linksOf(1, position));
        EXPECT_TRUE(QTest::qWaitFor([this] { return engineLeft().empty(); }, 5000))
            << describeProcesses(engineLeft());
        return position;
    }

    void everySignal(const QStringList& search)
    {
        for (const int signal : {SIGTERM, SIGHUP, SIGINT})
            for (const bool toGroup : {false, true})
                stopWith(search, signal, toGroup);
        // Continued after the group's end, nothing is lost or repeated.
        const int position = stopWith(search, SIGTERM, true);
        const Outcome rest = run(search + QStringList{"--continue"});
        EXPECT_EQ(rest.exitCode, 0) << rest.err;
        EXPECT_EQ(rest.out, linksOf(position + 1, kPages));

        // timeout(1) signals its whole group, the engine's processes with it.
        QFile::remove(QString::fromStdString(dir.file("linktrawler.ini")));
        QProcess t;
        start(t, QStringList{"--preserve-status", "3", QString::fromStdString(program), "--quiet"} + search
                     + QStringList{"list.txt"},
              "timeout");
        const Outcome timedOut = finish(t, 20000);
        EXPECT_EQ(timedOut.exitCode, 128 + SIGTERM) << timedOut.err;
        EXPECT_EQ(timedOut.out, linksOf(1, savedPosition()));
        EXPECT_TRUE(QTest::qWaitFor([this] { return engineLeft().empty(); }, 5000));
    }
};

} // namespace

TEST_F(SignalCommand, EndTheParallelSearchAtOnceKeepingWhatItDid)
{
    everySignal({"--jobs", "3"});
}

TEST_F(SignalCommand, EndTheSteppedSearchAtOnceKeepingWhatItDid)
{
    everySignal({"--interval", "1"});
}
