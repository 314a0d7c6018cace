// Signals that end a run, as users' tools send them: to the command alone,
// to its whole process group (timeout(1), systemctl stop, a closed
// terminal), and timeout(1) itself around a run.
#include "CommandFixture.h"
#include "ProcessTree.h"

#include <QTest>
#include <csignal>
#include <unistd.h>

using namespace lt::test;

namespace {

constexpr int kPages = 12;

class SignalCommand : public CommandFixture {
protected:
    void SetUp() override
    {
        CommandFixture::SetUp();
        std::string text;
        for (int n = 1; n <= kPages; ++n) {
            // The first page comes at once: a stop finds pages in flight;
            // the others take 2 s each, so the list outlasts the 6 s of
            // timeout(1) however fast the engine starts, and a slow start on
            // a busy machine still reads the first.
            HttpTestServer::Response r{200, "text/html", "<a href='/" + std::to_string(n) + "/a'>a</a>", {}};
            r.delayMs = n == 1 ? 0 : 2000;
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

    // Ends with the signal's status, what it wrote saved, its engine gone.
    int expectStopped(const Outcome& r, int signal)
    {
        const std::string ini = readFile(dir.file("linktrawler.ini"));
        const int position = std::atoi(ini.c_str() + ini.find("\r\n") + 2);
        EXPECT_EQ(r.exitCode, 128 + signal) << r.err;
        EXPECT_GE(position, 1);
        EXPECT_EQ(r.out, linksOf(1, position));
        EXPECT_TRUE(QTest::qWaitFor(
            [this] { return processesWithEnvironment("XDG_DATA_HOME=" + dir.file("data")).empty(); }, 5000));
        QFile::remove(QString::fromStdString(dir.file("linktrawler.ini")));
        return position;
    }

    void everySignal(const QStringList& search)
    {
        for (const int signal : {SIGINT, SIGHUP, SIGTERM})
            for (const bool toGroup : {false, true}) {
                SCOPED_TRACE(std::to_string(signal) + (toGroup ? " to the group" : " to the command"));
                QProcess p;
                p.setChildProcessModifier([] { ::setsid(); });
                start(p, search + QStringList{"list.txt"});
                EXPECT_TRUE(waitForLine(p));
                ::kill(toGroup ? -static_cast<pid_t>(p.processId()) : static_cast<pid_t>(p.processId()), signal);
                // Ctrl-C reads the pages in flight first, some 2 s each.
                expectStopped(finish(p, 15000), signal);
            }
        // timeout(1) signals its whole group; continued, nothing is lost or
        // repeated.
        QProcess t;
        start(t, QStringList{"--preserve-status", "6", QString::fromStdString(program), "--quiet"} + search
                     + QStringList{"list.txt"},
              "timeout");
        const Outcome timedOut = finish(t, 25000);
        const std::string ini = readFile(dir.file("linktrawler.ini"));
        const int position = expectStopped(timedOut, SIGTERM);
        dir.write("linktrawler.ini", ini);
        QProcess c;
        start(c, search + QStringList{"--continue"});
        const Outcome rest = finish(c, 120000); // the stepped search takes some 3 s a page
        EXPECT_EQ(rest.exitCode, 0) << rest.err;
        EXPECT_EQ(rest.out, linksOf(position + 1, kPages));
    }
};

} // namespace

TEST_F(SignalCommand, EndTheParallelSearchAtOnceKeepingWhatItDid)
{
    // In the browser: over HTTP the list is read before the signals come.
    everySignal({"--jobs", "3", "--render", "always"});
}

TEST_F(SignalCommand, EndTheSteppedSearchAtOnceKeepingWhatItDid)
{
    everySignal({"--interval", "1"});
}
