// linktrawl as a new user first meets it: lists that can be read only once,
// files that cannot be written, lines that are no addresses, and what the
// messages say of them.
#include "CommandFixture.h"
#include "CommandOutput.h"

#include <QDir>
#include <gmock/gmock.h>
#include <sys/stat.h>

using namespace lt::test;
using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

namespace {

class FirstUse : public CommandFixture {
protected:
    void SetUp() override
    {
        CommandFixture::SetUp();
        for (int i = 1; i <= 3; ++i) {
            const std::string n = std::to_string(i);
            server.serveHtml("/p" + n + ".html", "<a href='/own" + n + "'>own</a>");
            listText += server.url("/p" + n + ".html") + "\n";
        }
        dir.write("list.txt", listText);
    }

    // Runs the command through bash, for what only a shell makes.
    Outcome shell(const std::string& commandLine)
    {
        QProcess p;
        p.setProcessEnvironment(environment());
        p.setWorkingDirectory(QString::fromStdString(dir.path()));
        p.start(QStringLiteral("bash"), {QStringLiteral("-c"), QString::fromStdString(commandLine)});
        EXPECT_TRUE(p.waitForStarted());
        return finish(p);
    }

    // The browser reading: the request counts are its own.
    const std::vector<QStringList> searches = {{"--jobs", "2", "--render", "always"}, {"--interval", "1"}};
    std::string listText;
};

} // namespace

TEST_F(FirstUse, AListThatCanBeReadOnceIsReadOnce)
{
    ::mkfifo(dir.file("fifo").c_str(), 0600);
    for (const QStringList& search : searches) {
        SCOPED_TRACE(search.join(' ').toStdString());
        const std::string how = search.join(' ').toStdString();
        Outcome r = shell("'" + program + "' " + how + " --state-dir s1 <(cat list.txt)");
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.out, links({"/own1", "/own2", "/own3"}));
        r = shell("cat list.txt > fifo & '" + program + "' " + how + " --state-dir s2 fifo");
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.out, links({"/own1", "/own2", "/own3"}));
        EXPECT_EQ(server.requestCount("/p3.html"), search == searches.front() ? 2 : 4);
    }
}

TEST_F(FirstUse, FilesThatCannotBeUsedAreSaidBeforeAnyPageLoads)
{
    QDir(QString::fromStdString(dir.path())).mkdir("folder");
    for (const QStringList& search : searches) {
        SCOPED_TRACE(search.join(' ').toStdString());
        Outcome r = run(search + QStringList{"--save", "nodir/x.txt", "list.txt"});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.err, "linktrawl: cannot write nodir/x.txt (--save): there is no folder nodir\n");
        r = run(search + QStringList{"--save", "folder", "list.txt"});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.err, "linktrawl: --save names a folder, folder, not a file\n");
        r = run(search + QStringList{"folder"});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.err, "linktrawl: folder is a folder, not an address list file\n");
    }
    quiet = false; // a refused run has nothing to sum up
    const std::vector<std::pair<QStringList, std::string>> refused = {
        {{"-o", "folder", "list.txt"}, "--output names a folder, folder, not a file"},
        {{"--report", "/proc/version", "list.txt"},
         "cannot write /proc/version (--report): a file of the kernel's, which takes no output"},
        {{"example.com"},
         "no address list file at example.com (an address given on the command line begins with http:// or "
         "https://)"},
        {{"--continue", "--state-dir", "typo"}, "there is no saved search to continue: there is no state folder typo"},
    };
    for (const auto& [args, said] : refused) {
        const Outcome r = run(args);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.err, "linktrawl: " + said + "\n");
    }
    EXPECT_FALSE(QDir(QString::fromStdString(dir.file("typo"))).exists());
    // An output that names what the run reads would empty it.
    for (const QStringList& args : {QStringList{"-o", "list.txt", "list.txt"}, {"--report", "./list.txt", "list.txt"},
                                    {"-o", "a.txt", "--report", "a.txt", "list.txt"}}) {
        const Outcome r = run(args);
        EXPECT_EQ(r.exitCode, 2) << r.err;
        EXPECT_THAT(r.err, AllOf(StartsWith("linktrawl: --"), HasSubstr(" (see linktrawl --help)\n")));
    }
    EXPECT_EQ(readFile(dir.file("list.txt")), listText);
    EXPECT_EQ(server.requestCount("/p1.html"), 0);
}

TEST_F(FirstUse, AContinuedSearchSaysWhatItsListLacks)
{
    for (const QStringList& search : searches) {
        const std::string how = "'" + program + "' -q " + search.join(' ').toStdString() + " --state-dir s ";
        ASSERT_EQ(shell(how + "- < list.txt").exitCode, 0);
        // Its list, read from standard input, not given again there.
        Outcome r = shell(how + "--continue 2 < /dev/null");
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_THAT(r.err, StartsWith("linktrawl: standard input has no line after 2; "));
        r = shell(how + "--continue < list.txt"); // at its end: no news with -q
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.err, "");
    }
}

TEST_F(FirstUse, LinesThatAreNoAddressesAreSaidAtOnceAndQuotedShort)
{
    const std::string huge = "http://" + std::string(3 * 1024 * 1024, 'a') + ".example/";
    dir.write("bad.txt", server.url("/p1.html") + "\nhttp://\nhttp://[zz]/\n" + huge + "\n" + std::string(5, '\0')
                             + "\nftp://files.example/list\n" + server.url("/p2.html") + "\n");
    // A line held for the whole of --timeout would outlast the test's wait.
    QProcess p;
    start(p, {"--jobs", "2", "--timeout", "300", "bad.txt"});
    Outcome r = finish(p, 60000);
    EXPECT_EQ(r.exitCode, 3) << r.err.substr(0, 2000);
    EXPECT_EQ(r.out, links({"/own1", "/own2"}));
    const std::vector<std::string> said = splitLines(r.err);
    ASSERT_EQ(said.size(), 5u) << r.err.substr(0, 2000);
    EXPECT_EQ(said[0], "linktrawl: line 2 (http://): not an address");
    EXPECT_EQ(said[1], "linktrawl: line 3 (http://[zz]/): not an address");
    EXPECT_EQ(said[2], "linktrawl: line 4 (" + huge.substr(0, 200) + "...): address longer than 2 MiB");
    EXPECT_EQ(said[3], "linktrawl: line 5 (\\x00\\x00\\x00\\x00\\x00): not an address");
    EXPECT_EQ(said[4], "linktrawl: line 6 (ftp://files.example/list): unsupported scheme ftp");

    // Hosts that cannot be hosts, and an address no server takes, are said
    // at once, not loaded until --timeout.
    const std::string longPath = server.url("/" + std::string(300 * 1024, 'p'));
    dir.write("hosts.txt", "http://junk%FF%FE/\nhttp://a%20b.example/\n" + longPath + "\n");
    r = run({"--jobs", "2", "--timeout", "300", "hosts.txt"});
    EXPECT_EQ(r.exitCode, 1); // nothing at all could be read
    EXPECT_EQ(splitLines(r.err), (std::vector<std::string>{
                                     "linktrawl: line 1 (http://junk%FF%FE/): bad host name",
                                     "linktrawl: line 2 (http://a%20b.example/): bad host name",
                                     "linktrawl: line 3 (" + longPath.substr(0, 200)
                                         + "...): address longer than 64 KiB, more than web servers take"}));

    // The stepped search passes over what it cannot load, as the window
    // does, and says no megabytes either.
    dir.write("huge.txt", huge + "\n" + server.url("/p1.html") + "\n");
    r = run({"--interval", "1", "huge.txt"});
    EXPECT_LT(r.err.size(), 2000u);
    EXPECT_THAT(r.out, HasSubstr(server.url("/own1")));
}

// Links and the progress line on one terminal: the line steps aside for
// each page's links and comes back after them; a dumb terminal gets no
// redrawn line at all.
TEST_F(FirstUse, TheProgressLineStepsAsideForLinksOnOneTerminal)
{
    for (int i = 1; i <= 3; ++i) {
        HttpTestServer::Response slow;
        slow.body = "<a href='/slow" + std::to_string(i) + "'>s</a>";
        slow.delayMs = 1200;
        server.serve("/slow" + std::to_string(i) + ".html", slow);
    }
    dir.write("slow.txt", server.url("/slow1.html") + "\n" + server.url("/slow2.html") + "\n"
                              + server.url("/slow3.html") + "\n");
    for (const std::string term : {"xterm", "dumb"}) {
        SCOPED_TRACE(term);
        // script(1) gives the command a terminal for both its streams.
        Outcome r = shell("TERM=" + term + " script -qec \"'" + program + "' --jobs 1 --state-dir s-" + term
                          + " slow.txt\" /dev/null");
        EXPECT_EQ(r.exitCode, 0) << r.err;
        for (int i = 1; i <= 3; ++i) {
            const std::string link = server.url("/slow" + std::to_string(i));
            const std::size_t at = r.out.find(link);
            ASSERT_NE(at, std::string::npos) << r.out;
            if (term == "dumb") {
                EXPECT_TRUE(at == 0 || r.out[at - 1] == '\n') << r.out;
            } else {
                const bool ownLine = at == 0 || r.out[at - 1] == '\n' || r.out.compare(at - 4, 4, "\r\033[K") == 0;
                EXPECT_TRUE(ownLine) << "a link written into the progress line: " << r.out;
            }
        }
        if (term == "dumb")
            EXPECT_EQ(r.out.find('\033'), std::string::npos) << r.out;
        else
            EXPECT_NE(r.out.find("3/3  found 3"), std::string::npos) << "the line trails the links: " << r.out;
    }
}
