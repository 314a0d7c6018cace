#include "app/headless/ConsoleSearchView.h"
#include "app/headless/ContinueCommand.h"
#include "app/headless/ExitStatus.h"
#include "app/headless/HeadlessHelp.h"
#include "app/headless/HeadlessOptionEntries.h"
#include "app/headless/HeadlessOptions.h"
#include "app/headless/RunOptionsText.h"
#include "app/headless/SecretArguments.h"
#include "base/Error.h"
#include "support/ErrorOf.h"

#include <algorithm>
#include <cstdio>
#include <gtest/gtest.h>
#include <regex>
#include <sstream>

using namespace lt;

namespace {
std::string errorOf(const std::vector<std::string>& args)
{
    return test::errorOf([&] { parseHeadlessOptions(args); });
}
} // namespace

TEST(HeadlessOptions, ReadsEveryOption)
{
    auto o = parseHeadlessOptions({"--interval", "7", "--own-site", "--filter", "--contain", "a", "--contain", "",
                                   "--not-contain", "#", "--save", "out.txt", "--deep", "list.txt"});
    EXPECT_EQ(o.listFile, "list.txt");
    EXPECT_TRUE(o.deep);
    EXPECT_FALSE(parseHeadlessOptions({"list.txt"}).deep);
    EXPECT_EQ(o.interval, 7);
    EXPECT_TRUE(o.ownSite);
    EXPECT_TRUE(o.filter);
    EXPECT_EQ(*o.mustContain, (std::vector<std::string>{"a", ""}));
    EXPECT_EQ(*o.mustNotContain, (std::vector<std::string>{"#"}));
    EXPECT_EQ(o.saveFile, "out.txt");
    EXPECT_FALSE(o.continueAfter);

    auto c = parseHeadlessOptions({"--continue", "12"});
    EXPECT_EQ(c.continueAfter, 12);
    EXPECT_TRUE(parseHeadlessOptions({"--help"}).help);
    EXPECT_EQ(parseHeadlessOptions({"--", "-odd-name.txt"}).listFile, "-odd-name.txt");
}

TEST(HeadlessOptions, RefusesWhatWouldBeMisread)
{
    EXPECT_NE(errorOf({}).find("no address list file or address"), std::string::npos);
    EXPECT_NE(errorOf({"a.txt", "b.txt"}).find("one address list file"), std::string::npos);
    EXPECT_NE(errorOf({"--interval", "0", "a.txt"}).find("between 1 and 60"), std::string::npos);
    EXPECT_NE(errorOf({"--interval", "five", "a.txt"}).find("whole number"), std::string::npos);
    EXPECT_NE(errorOf({"--interval"}).find("needs a value"), std::string::npos);
    EXPECT_NE(errorOf({"--contain", "x", "a.txt"}).find("only with --filter"), std::string::npos);
    EXPECT_NE(errorOf({"--continue", "3", "a.txt"}).find("saved address list"), std::string::npos);
    EXPECT_NE(errorOf({"--continue", "3", "--own-site"}).find("saved address list"), std::string::npos);
    EXPECT_NE(errorOf({"--continue", "-1"}).find("0 or more"), std::string::npos);
    EXPECT_NE(errorOf({"--frobnicate", "a.txt"}).find("unknown option '--frobnicate'"), std::string::npos);
    // Options that would do nothing: a crawl's without --depth, a browser's without the browser.
    for (const char* crawl : {"--scope", "--include", "--exclude", "--max-pages"})
        EXPECT_EQ(errorOf({crawl, crawl[2] == 's' ? "host" : "5", "a.txt"}),
                  std::string(crawl) + " belongs to a crawl: give --depth N with it (without --depth the list alone "
                                       "is read)");
    EXPECT_EQ(errorOf({"--depth", "0", "--max-pages", "5", "a.txt"}).substr(0, 11), "--max-pages");
    EXPECT_EQ(parseHeadlessOptions({"--continue", "--max-pages", "5"}).maxPages, 5);
    EXPECT_EQ(errorOf({"--render", "never", "--scroll", "a.txt"}),
              "--scroll needs the browser, which --render never does not start");
}

TEST(HeadlessOptions, TheQueueOptionsGoTogether)
{
    const std::string q = "postgresql://lt@db.example/lt";
    const auto o = parseHeadlessOptions({"--queue", q, "--run", "week", "--lease", "20", "a.txt"});
    EXPECT_EQ(o.queueAddress, q);
    EXPECT_EQ(o.leaseSeconds, 20);
    EXPECT_TRUE(parseHeadlessOptions({"--queue", q, "--run", "week", "--collect", "-o", "all.txt"}).collect);
    EXPECT_NE(errorOf({"--run", "week", "a.txt"}).find("--run goes with --queue"), std::string::npos);
    EXPECT_NE(errorOf({"--queue", q, "a.txt"}).find("needs --run"), std::string::npos);
    EXPECT_NE(errorOf({"--queue", "postgresql://lt:pw@db.example/lt", "--run", "w", "a.txt"}).find("PGPASSWORD"),
              std::string::npos);
    EXPECT_NE(errorOf({"--queue", q, "--run", "w", "-o", "x", "a.txt"}).find("goes with --collect"), std::string::npos);
    EXPECT_NE(errorOf({"--queue", q, "--run", "w", "--collect", "a.txt"}).find("takes no address list"),
              std::string::npos);
    EXPECT_NE(errorOf({"--queue", q, "--run", "w", "--continue"}).find("the queue keeps the run"), std::string::npos);
    EXPECT_NE(errorOf({"--queue", q, "--run", "w"}).find("no address list"), std::string::npos);
}

TEST(HeadlessOptions, AContinuedSearchGoesOnWithTheOptionsItWasRunWith)
{
    const auto first = parseHeadlessOptions({"--depth", "2", "--include", "/a b/", "--format", "csv", "--http-only",
                                             "--render", "never", "l.txt"});
    std::string saved;
    for (const std::string& line : outputShapingOptions(first))
        saved += line + "\n";
    auto later = parseHeadlessOptions({"--continue", "--format", "csv", "-j", "4"});
    adoptSavedOptions(later, saved);
    EXPECT_EQ(outputShapingOptions(later), outputShapingOptions(first));
    EXPECT_EQ(later.include, (std::vector<std::string>{"/a b/"}));
    EXPECT_EQ(later.jobs, 4);
    auto other = parseHeadlessOptions({"--continue", "--depth", "3"});
    EXPECT_NE(test::errorOf([&] { adoptSavedOptions(other, saved); }).find("run with «--depth 2»"), std::string::npos);
    auto list = parseHeadlessOptions({"--continue", "--robots"});
    EXPECT_NE(test::errorOf([&] { adoptSavedOptions(list, saved); }).find("without --robots"), std::string::npos);
}

TEST(HeadlessOptions, ReadsTheParallelAndOutputOptions)
{
    auto o = parseHeadlessOptions({"--jobs", "8", "--settle", "0", "--timeout", "5", "--format", "jsonl", "--https",
                                   "--state-dir", "/tmp/s", "-"});
    EXPECT_EQ(o.jobs, 8);
    EXPECT_EQ(o.settleMs, 0);
    EXPECT_EQ(o.timeoutSeconds, 5);
    EXPECT_EQ(o.format, OutputFormat::JsonLines);
    EXPECT_TRUE(o.https);
    EXPECT_EQ(o.stateDir, "/tmp/s");
    EXPECT_TRUE(o.readsStandardInput());

    auto d = parseHeadlessOptions({"--jobs", "1", "list.txt"});
    EXPECT_EQ(d.settleMs, HeadlessOptions::kDefaultSettleMs);
    EXPECT_EQ(d.timeoutSeconds, 30);
    EXPECT_EQ(d.format, OutputFormat::Text);
    EXPECT_FALSE(d.readsStandardInput());

    EXPECT_NE(errorOf({"--jobs", "0", "a.txt"}).find("between 1 and 32"), std::string::npos);
    EXPECT_NE(errorOf({"--jobs", "33", "a.txt"}).find("between 1 and 32"), std::string::npos);
    EXPECT_NE(errorOf({"--format", "json", "a.txt"}).find("text, jsonl or csv"), std::string::npos);
    EXPECT_NE(errorOf({"--settle", "100", "--interval", "3", "a.txt"}).find("--settle belongs to the parallel"),
              std::string::npos);
    EXPECT_NE(errorOf({"--jobs", "2", "--interval", "3", "a.txt"}).find("--jobs belongs to the parallel"),
              std::string::npos);
    EXPECT_NE(errorOf({"--state-dir", "", "a.txt"}).find("needs a folder"), std::string::npos);
}

TEST(HeadlessOptions, ReadsTheNetworkOptions)
{
    auto o = parseHeadlessOptions({"--proxy", "http://u:p@proxy.corp:3128", "--cookies", "c.txt", "--user-agent",
                                   "Trawler/1", "--header", "X-A: 1", "--header", "X-B: 2", "--continue"});
    ASSERT_TRUE(o.proxy);
    EXPECT_EQ(o.proxy->rules, "http://proxy.corp:3128");
    EXPECT_EQ(o.cookieFile, "c.txt");
    EXPECT_EQ(o.userAgent, "Trawler/1");
    ASSERT_EQ(o.headers.size(), 2u);
    EXPECT_EQ(o.headers[1].name, "X-B");
    EXPECT_FALSE(parseHeadlessOptions({"list.txt"}).proxy);

    // Refused with the command line, before anything starts.
    EXPECT_NE(errorOf({"--proxy", "ftp://proxy:21", "a.txt"}).find("--proxy: 'ftp://proxy:21' is not a proxy"),
              std::string::npos);
    EXPECT_NE(errorOf({"--cookies", "", "a.txt"}).find("needs a file name"), std::string::npos);
    EXPECT_NE(errorOf({"--user-agent", "", "a.txt"}).find("needs a value"), std::string::npos);
    EXPECT_NE(errorOf({"--header", "X-A", "a.txt"}).find("not a header"), std::string::npos);
}

TEST(HeadlessOptions, ContinueTakesTheSavedPositionUnlessALineIsGiven)
{
    EXPECT_EQ(parseHeadlessOptions({"--continue"}).continueAfter, HeadlessOptions::kSavedPosition);
    EXPECT_EQ(parseHeadlessOptions({"--continue", "0"}).continueAfter, 0);
    EXPECT_EQ(parseHeadlessOptions({"--continue", "120", "--jobs", "4"}).continueAfter, 120);

    // An option after it is not its line number.
    auto o = parseHeadlessOptions({"--continue", "--jobs", "4", "--format", "jsonl", "--save", "more.txt"});
    EXPECT_EQ(o.continueAfter, HeadlessOptions::kSavedPosition);
    EXPECT_EQ(o.jobs, 4);
    EXPECT_EQ(o.format, OutputFormat::JsonLines);
    EXPECT_EQ(o.saveFile, "more.txt");
    auto c = parseHeadlessOptions({"--jobs", "2", "--continue", "--contain", "x"});
    EXPECT_EQ(c.continueAfter, HeadlessOptions::kSavedPosition);
    EXPECT_EQ(*c.mustContain, std::vector<std::string>{"x"});

    // A mistyped number is refused, not read as a list file.
    EXPECT_NE(errorOf({"--continue", "12a"}).find("whole number"), std::string::npos);
    EXPECT_NE(errorOf({"--continue", "-3"}).find("0 or more"), std::string::npos);
    EXPECT_NE(errorOf({"--continue", "-1"}).find("0 or more"), std::string::npos);
    EXPECT_NE(errorOf({"--continue", "list.txt"}).find("saved address list"), std::string::npos);
    EXPECT_NE(errorOf({"--continue", "-"}).find("saved address list"), std::string::npos);
}

TEST(HeadlessOptions, CheckpointsAreFromOneSecondToAnHour)
{
    EXPECT_EQ(parseHeadlessOptions({"list.txt"}).checkpointSeconds, 30);
    EXPECT_EQ(parseHeadlessOptions({"--checkpoint", "1", "list.txt"}).checkpointSeconds, 1);
    EXPECT_EQ(parseHeadlessOptions({"--jobs", "2", "--checkpoint", "3600", "list.txt"}).checkpointSeconds, 3600);
    EXPECT_EQ(parseHeadlessOptions({"--continue", "--checkpoint", "5"}).checkpointSeconds, 5);
    for (const char* bad : {"0", "3601", "-1"})
        EXPECT_NE(errorOf({"--checkpoint", bad, "a.txt"}).find("between 1 and 3600 seconds"), std::string::npos)
            << bad;
    EXPECT_NE(errorOf({"--checkpoint", "5s", "a.txt"}).find("whole number"), std::string::npos);
    EXPECT_NE(errorOf({"a.txt", "--checkpoint"}).find("needs a value"), std::string::npos);
}

// --help fits a screen and points to the rest; --help all (the manual
// page's source) has every option and exit status; --help GROUP one group.
TEST(HeadlessOptions, HelpFitsAScreenAndAllOfItNamesEveryOptionAndExitStatus)
{
    const std::string brief = headlessHelpText();
    EXPECT_LE(std::count(brief.begin(), brief.end(), '\n'), 80) << brief;
    int options = 0;
    std::istringstream lines(brief);
    for (std::string line; std::getline(lines, line);) {
        options += line.rfind("  -", 0) == 0;
        EXPECT_NE(line.rfind(std::string(23, ' '), 0), 0u) << "an option's line wraps: " << line;
    }
    EXPECT_GE(options, 18);
    std::string flat = brief;
    std::replace(flat.begin(), flat.end(), '\n', ' ');
    for (const char* words : {"linktrawl --help all", "man linktrawl", "crawl, network", " 3 ", " 130 ", "--uri"})
        EXPECT_NE(flat.find(words), std::string::npos) << words;
    const std::string all = headlessHelpText("all");
    for (const HeadlessOptionEntry& e : headlessOptionEntries())
        EXPECT_NE(all.find("  " + std::string(e.shortName.empty() ? e.name : e.shortName)), std::string::npos) << e.name;
    for (const ExitStatusText& status : exitStatusTexts())
        EXPECT_NE(all.find("\n  " + std::string(status.code) + "  "), std::string::npos) << status.code;
    EXPECT_NE(headlessHelpText("crawl").find("  --max-pages N"), std::string::npos);
    EXPECT_EQ(headlessHelpText("crawl").find("--proxy"), std::string::npos);
    for (const auto& [args, topic] : {std::pair{std::vector<std::string>{"--help", "all"}, "all"},
                                      {{"-h", "queue"}, "queue"}, {{"--help=crawl"}, "crawl"}, {{"-h", "a.txt"}, ""}})
        EXPECT_EQ(parseHeadlessOptions(args).helpTopic, topic);
}

// --help and the parser read one table: every option the help lists is
// known to the parser, and the help fits a terminal of 80 columns.
TEST(HeadlessOptions, HelpAndParserKnowTheSameOptions)
{
    const std::string help = headlessHelpText("all");
    const std::regex option("\n  (-[a-z], )?(--[a-z-]+)( [A-Z\\[][A-Z\\]-]*)?(?=  |\n)");
    int listed = 0;
    for (std::sregex_iterator it(help.begin(), help.end(), option), end; it != end; ++it) {
        ++listed;
        const std::string name = (*it)[2];
        const std::string error = errorOf({name, "1", "list.txt"});
        EXPECT_EQ(error.find("unknown option"), std::string::npos) << name << ": " << error;
    }
    EXPECT_GE(listed, 18);
    std::istringstream lines(help);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("   or: ", 0) != 0) { // the usage lines are as long as they must be
            EXPECT_LE(line.size(), 78u) << line;
        }
    }
    EXPECT_NE(errorOf({"--frobnicate"}).find("unknown option '--frobnicate'"), std::string::npos);
}

TEST(HeadlessOptions, VersionIsAnsweredLikeHelp)
{
    EXPECT_TRUE(parseHeadlessOptions({"--version"}).version);
    // Nothing else is checked, as with --help.
    EXPECT_TRUE(parseHeadlessOptions({"--continue", "3", "a.txt", "--version"}).version);
    EXPECT_FALSE(parseHeadlessOptions({"a.txt"}).version);
    // help2man reads the version from this line.
    EXPECT_TRUE(std::regex_match(headlessVersionText(), std::regex("linktrawl [0-9]+(\\.[0-9]+)*\n")))
        << headlessVersionText();
    EXPECT_NE(headlessHelpText().find("  -h, --help [TOPIC]   this;"), std::string::npos);
}

// As curl, wget and GNU tools spell them.
TEST(HeadlessOptions, TakesTheSpellingsOfGnuTools)
{
    auto o = parseHeadlessOptions({"-j4", "-o", "out.jsonl", "-H", "X-A: 1", "-A", "Trawler/1", "-x",
                                   "http://proxy:3128", "-b", "c.txt", "-kqv", "--timeout=5", "--format=jsonl",
                                   "--continue=12"});
    EXPECT_EQ(o.jobs, 4);
    EXPECT_EQ(o.outputFile, "out.jsonl");
    ASSERT_EQ(o.headers.size(), 1u);
    EXPECT_EQ(o.userAgent, "Trawler/1");
    EXPECT_TRUE(o.proxy);
    EXPECT_EQ(o.cookieFile, "c.txt");
    EXPECT_TRUE(o.insecure && o.quiet && o.verbose);
    EXPECT_EQ(o.timeoutSeconds, 5);
    EXPECT_EQ(o.format, OutputFormat::JsonLines);
    EXPECT_EQ(o.continueAfter, 12);
    // A value joined to a grouped option ends the group.
    auto g = parseHeadlessOptions({"-kj", "2", "-qj3", "list.txt"});
    EXPECT_EQ(g.jobs, 3);
    EXPECT_TRUE(g.insecure && g.quiet);
    EXPECT_EQ(parseHeadlessOptions({"--contain=a=b", "--filter", "l.txt"}).mustContain->front(), "a=b");

    EXPECT_NE(errorOf({"-z", "a.txt"}).find("unknown option '-z'"), std::string::npos);
    EXPECT_NE(errorOf({"-kz", "a.txt"}).find("unknown option '-z'"), std::string::npos);
    EXPECT_NE(errorOf({"--deep=yes", "a.txt"}).find("--deep takes no value"), std::string::npos);
    EXPECT_NE(errorOf({"a.txt", "-j"}).find("-j needs a value"), std::string::npos);
    EXPECT_NE(errorOf({"-j", "x", "a.txt"}).find("-j needs a whole number"), std::string::npos);
    EXPECT_NE(errorOf({"--jobs=", "a.txt"}).find("--jobs needs a whole number"), std::string::npos);
}

TEST(HeadlessOptions, ParallelAndHttpsUnlessAskedOtherwise)
{
    auto d = parseHeadlessOptions({"list.txt"});
    EXPECT_EQ(d.jobs, HeadlessOptions::kDefaultJobs);
    EXPECT_TRUE(d.https);
    EXPECT_FALSE(parseHeadlessOptions({"--http-only", "list.txt"}).https);
    EXPECT_TRUE(parseHeadlessOptions({"--https", "list.txt"}).https);
    auto stepped = parseHeadlessOptions({"--interval", "2", "list.txt"});
    EXPECT_FALSE(stepped.jobs);
    EXPECT_EQ(stepped.interval, 2);
    // A continued search may be continued step by step.
    EXPECT_FALSE(parseHeadlessOptions({"--continue", "--interval", "1"}).jobs);
    EXPECT_EQ(parseHeadlessOptions({"--continue"}).jobs, HeadlessOptions::kDefaultJobs);
    EXPECT_NE(errorOf({"--interval", "1", "--report", "r.jsonl", "a.txt"}).find("--report belongs"),
              std::string::npos);
}

TEST(HeadlessOptions, OperandsAreAddressesOrOneListFile)
{
    auto a = parseHeadlessOptions({"https://a.example/", "HTTP://b.example/x", "--", "http://c.example/"});
    EXPECT_EQ(a.addresses,
              (std::vector<std::string>{"https://a.example/", "HTTP://b.example/x", "http://c.example/"}));
    EXPECT_TRUE(a.listFile.empty());
    EXPECT_EQ(parseHeadlessOptions({"-"}).listFile, "-");
    EXPECT_EQ(parseHeadlessOptions({"httpx.txt"}).listFile, "httpx.txt");
    EXPECT_NE(errorOf({"http://a.example/", "list.txt"}).find("addresses or an address list file, not both"),
              std::string::npos);
    EXPECT_NE(errorOf({"a.txt", "b.txt"}).find("one address list file"), std::string::npos);
    EXPECT_NE(errorOf({"--continue", "http://a.example/"}).find("saved address list"), std::string::npos);
    EXPECT_NE(errorOf({"--resume", "http://a.example/"}).find("--resume needs an address list file"),
              std::string::npos);
    EXPECT_NE(errorOf({"--resume", "-"}).find("--resume needs an address list file"), std::string::npos);
    auto r = parseHeadlessOptions({"--resume", "--line-offset", "5000", "-o", "o.txt", "--report", "r.jsonl",
                                   "part.txt"});
    EXPECT_TRUE(r.resume);
    EXPECT_EQ(r.lineOffset, 5000);
    EXPECT_EQ(r.reportFile, "r.jsonl");
}

// --help answers whatever else is wrong on the line; usage errors are of
// their own kind, so that the command exits 2 for them.
TEST(HeadlessOptions, HelpWinsAndUsageErrorsAreTheirOwn)
{
    EXPECT_TRUE(parseHeadlessOptions({"--frobnicate", "-j", "99", "-h"}).help);
    EXPECT_TRUE(parseHeadlessOptions({"a.txt", "b.txt", "-kh"}).help);
    EXPECT_TRUE(parseHeadlessOptions({"--version", "--help"}).help);
    // After "--" it is a file name; an option is no value of the one before.
    EXPECT_FALSE(parseHeadlessOptions({"--", "-h"}).help);
    EXPECT_TRUE(parseHeadlessOptions({"-H", "-h", "a.txt"}).help);
    EXPECT_EQ(errorOf({"--click", "--scroll", "a.txt"}),
              "--click needs a value, not the option --scroll (write --click=--scroll if that is the value)");
    EXPECT_EQ(parseHeadlessOptions({"--click=--scroll", "a.txt"}).clickSelectors,
              std::vector<std::string>{"--scroll"});
    EXPECT_EQ(parseHeadlessOptions({"--user-agent", "-Z-", "a.txt"}).userAgent, "-Z-");
    EXPECT_THROW(parseHeadlessOptions({"--frobnicate", "a.txt"}), UsageError);
    EXPECT_THROW(parseHeadlessOptions({"--proxy", "ftp://p:21", "a.txt"}), UsageError);
    EXPECT_THROW(parseHeadlessOptions({}), UsageError);
}

TEST(ConsoleSearchView, WritesEachAcceptedLinkWithItsPageAndKeepsTheLists)
{
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    LinkStream links(::fileno(out), OutputFormat::JsonLines, "");
    ProgressLine progress(err, false);
    ConsoleSearchView view(links, progress);
    view.setPageSource([] { return ConsoleSearchView::Page{4, "http://a.example/p"}; }, {});
    view.setAnchorTextSource([](const std::string& link) { return link == "http://a.example/1" ? "One" : ""; });
    view.appendItem("http://a.example/1");
    view.appendItem("http://a.example/2");
    links.pageDone();
    view.setPanelText(6, "正在搜索...");
    view.setFilterText(FilterList::MustContain, "x\n\ny\n");
    EXPECT_EQ(view.filterLineCount(FilterList::MustContain), 3);
    EXPECT_EQ(view.filterLine(FilterList::MustContain, 1), "");
    view.setInterval(99);
    EXPECT_EQ(view.interval(), 60);
    EXPECT_EQ(view.inputDialog("c", "p", "17"), std::optional<std::string>("17"));
    view.answerBreakpoint("3");
    EXPECT_EQ(view.inputDialog("c", "p", "17"), std::optional<std::string>("3"));

    std::rewind(out);
    char buf[256] = {};
    std::fread(buf, 1, sizeof buf - 1, out);
    EXPECT_STREQ(buf, "{\"line\":4,\"page\":\"http://a.example/p\",\"link\":\"http://a.example/1\",\"text\":\"One\"}\n"
                      "{\"line\":4,\"page\":\"http://a.example/p\",\"link\":\"http://a.example/2\",\"text\":\"\"}\n");
    std::rewind(err);
    EXPECT_EQ(std::fread(buf, 1, sizeof buf, err), 0u); // no terminal, no progress line
    std::fclose(out);
    std::fclose(err);
}

TEST(SecretArguments, ThePasswordOfAProxyAndTheValuesOfHeadersAreOverwrittenInPlace)
{
    std::vector<std::string> args = {"linktrawl", "--proxy", "http://reader:s3cret@proxy.example:3128",
                                     "--header", "Authorization: Bearer t0ken", "--header=X-Key:k", "-x",
                                     "socks5://u:pw@h:1080", "--header", "@file.txt", "--", "--proxy"};
    std::vector<std::vector<char>> memory;
    for (const std::string& a : args)
        memory.emplace_back(a.begin(), a.end() + 0), memory.back().push_back('\0');
    std::vector<char*> argv;
    for (auto& m : memory)
        argv.push_back(m.data());
    lt::hideSecretArguments(static_cast<int>(argv.size()), argv.data());
    EXPECT_STREQ(argv[2], "http://reader:******@proxy.example:3128");
    EXPECT_STREQ(argv[4], "Authorization: ************");
    EXPECT_STREQ(argv[5], "--header=X-Key:*");
    EXPECT_STREQ(argv[7], "socks5://u:**@h:1080");
    EXPECT_STREQ(argv[9], "@file.txt");
    EXPECT_STREQ(argv[11], "--proxy"); // after --, a file's name
}

// What a run that went to its end exits with, and the command a stopped one
// says goes on: its options that the saved search does not keep, secrets as
// the process list shows them.
TEST(ExitStatus, NothingReadIsOneSomeFailedIsThreeAndAStoppedRunSaysHowToGoOn)
{
    EXPECT_EQ((std::vector<int>{finishedRunStatus({0, 0}), finishedRunStatus({5, 0}), finishedRunStatus({0, 1}),
                                finishedRunStatus({1, 9})}),
              (std::vector<int>{kDone, kDone, kFailed, kSomePagesUnreadable}));
    const std::vector<std::string> args{"-j", "4", "--format", "jsonl", "--depth", "2", "--proxy", "http://u:*@p:3128",
                                        "-kq", "--own-site", "--save", "s.txt", "--report", "r p.jsonl", "list.txt"};
    const HeadlessOptions o = parseHeadlessOptions(args);
    EXPECT_EQ(continueCommand(o, args), "linktrawl --continue -j 4 --proxy 'http://u:*@p:3128' -k -q --report "
                                        "'r p.jsonl' (the values shown as * given again)");
    const std::vector<std::string> piped{"--interval", "2", "-"};
    EXPECT_EQ(continueCommand(parseHeadlessOptions(piped), piped),
              "linktrawl --continue --interval 2, its list on standard input again");
}
