// The window program's entry on a terminal: the two options it answers
// there need no display.
#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

namespace {

struct Answer {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs the window program with every display and platform variable removed, so it cannot reach a
// display; a run still going after 30 s is killed, and the default Answer comes back with exitCode
// -1 and empty output.
Answer runWithoutDisplay(const QStringList& args)
{
    QProcess p;
    auto env = QProcessEnvironment::systemEnvironment();
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    env.remove("QT_QPA_PLATFORM");
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(LINKTRAWLER_PATH), args);
    Answer a;
    if (!p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished();
        return a;
    }
    // A crash or kill also gives -1, so it never passes for a real exit status.
    a.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    a.out = p.readAllStandardOutput().toStdString();
    a.err = p.readAllStandardError().toStdString();
    return a;
}

} // namespace

TEST(ProgramEntry, VersionAndHelpAreAnsweredWithoutADisplay)
{
    Answer a = runWithoutDisplay({"--version"});
    EXPECT_EQ(a.exitCode, 0) << a.err;
    EXPECT_EQ(a.out, "linktrawler " LT_VERSION "\n");
    a = runWithoutDisplay({"--help"});
    EXPECT_EQ(a.exitCode, 0) << a.err;
    // rfind from position 0 checks only that the help text begins with the usage line.
    EXPECT_EQ(a.out.rfind("用法：linktrawler [--help] [--version]\n", 0), 0u) << a.out;
    EXPECT_EQ(a.err, "");
}
