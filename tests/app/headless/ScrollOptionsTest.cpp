// --scroll, --click and --scroll-max on the command line and in --help.
#include "app/headless/HeadlessHelp.h"
#include "app/headless/HeadlessOptions.h"
#include "base/Error.h"
#include "support/ErrorOf.h"

#include <gtest/gtest.h>

using namespace lt;

namespace {

// The message of the error parseHeadlessOptions throws for args, as test::errorOf takes it.
std::string errorOf(const std::vector<std::string>& args)
{
    return test::errorOf([&] { parseHeadlessOptions(args); });
}

} // namespace

TEST(ScrollOptions, AreReadWithJobs)
{
    // --click may be given more than once; its selectors are kept in the order given.
    auto o = parseHeadlessOptions({"--jobs", "4", "--scroll", "--click", "button.more", "--click",
                                   "a[rel=next]", "--scroll-max", "7", "list.txt"});
    EXPECT_TRUE(o.scroll);
    EXPECT_EQ(o.clickSelectors, (std::vector<std::string>{"button.more", "a[rel=next]"}));
    EXPECT_EQ(o.scrollRounds, 7);

    // Without the options: no scrolling, no selectors, and the default number of rounds.
    auto d = parseHeadlessOptions({"--jobs", "4", "list.txt"});
    EXPECT_FALSE(d.scroll);
    EXPECT_TRUE(d.clickSelectors.empty());
    EXPECT_EQ(d.scrollRounds, ParallelSettings::kDefaultScrollRounds);
}

TEST(ScrollOptions, AreAUsageErrorInTheSteppedSearch)
{
    // With --interval, each of the three scrolling options is rejected; args[2] names the one
    // tried.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--interval", "1", "--scroll", "a.txt"},
          std::vector<std::string>{"--interval", "1", "--click", "button", "a.txt"},
          std::vector<std::string>{"--interval", "1", "--scroll-max", "3", "a.txt"}})
        EXPECT_NE(errorOf(args).find("belongs to the parallel search"), std::string::npos) << args[2];
    // With neither --jobs nor --interval, --scroll is accepted.
    EXPECT_TRUE(parseHeadlessOptions({"--scroll", "a.txt"}).scroll);
    // Zero rounds is outside the allowed range.
    EXPECT_NE(errorOf({"--jobs", "1", "--scroll-max", "0", "a.txt"}).find("between 1 and"), std::string::npos);
    EXPECT_NE(errorOf({"--jobs", "1", "--click"}).find("needs a value"), std::string::npos);
}

TEST(ScrollOptions, HelpStatesTheBoundsAndTheirDefaults)
{
    // --help all must show the options, their arguments, the default of 20 and the words "scrolled
    // too".
    const std::string help = headlessHelpText("all");
    for (const char* text : {"--scroll", "--click SELECTOR", "--scroll-max N", "--timeout", "default 20",
                             "scrolled too"})
        EXPECT_NE(help.find(text), std::string::npos) << text;
}
