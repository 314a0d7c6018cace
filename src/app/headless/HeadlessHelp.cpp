/*
 * Assembles the text of --help in three forms, plus the version line. The brief help gives a line
 * for each option that has a brief text. One group's help gives that group's options and notes in
 * full. --help all gives every group, every note, the environment, the examples and the exit
 * statuses in full. Each form walks the option table, the notes and exitStatusTexts() in their own
 * order, grouped by kGroups. isHelpTopic and headlessHelpText compare against the same words (all,
 * and each kGroups topic), so a word isHelpTopic accepts always gets its own text; any other topic
 * gets the brief help.
 */
#include "app/headless/HeadlessHelp.h"
#include "app/headless/ExitStatus.h"
#include "app/headless/HeadlessHelpNotes.h"
#include "app/headless/HeadlessOptionEntries.h"

namespace lt {

namespace {

using G = HeadlessOptionEntry::Group;

// Each group's topic for --help and its heading (the topic's word), in the
// order of --help all.
struct GroupName {
    G group;
    const char* topic;
    const char* heading;
};
// The order here is the order of the groups in the brief help, in --help all and in the topics
// list. An option whose group is not listed here appears in no help text, while every note still
// appears in --help all.
const GroupName kGroups[] = {
    {G::Reading, "reading", "Reading"},
    {G::Filters, "filters", "Filters"},
    {G::Crawl, "crawl", "Crawl"},
    {G::Network, "network", "Network"},
    {G::Output, "output", "Output"},
    {G::Runs, "runs", "Runs"},
    {G::Queue, "queue", "Queue"},
};

const char* const kUsage = "Usage: linktrawl [options] ADDRESS-LIST\n"
                           "   or: linktrawl [options] ADDRESS...\n"
                           "   or: linktrawl --continue [N] [options]\n";

// The option's names as its help entry heads them: "-j, --jobs N" with a short name, "--settle MS"
// without one, and no value part for an option that has no value name.
std::string entryNames(const HeadlessOptionEntry& e)
{
    std::string names = e.shortName.empty() ? std::string(e.name) : std::string(e.shortName) + ", " + std::string(e.name);
    if (!e.valueName.empty())
        names += " " + std::string(e.valueName);
    return names;
}

// The options of group in full, or their brief lines.
std::string groupOptions(G group, bool brief)
{
    std::string out;
    for (const HeadlessOptionEntry& e : headlessOptionEntries()) {
        // The brief help keeps only entries that have a brief text. {range} is filled from the
        // entry's low and high bounds by withRange before withSettings fills the other
        // placeholders.
        if (e.group != group || (brief && e.brief.empty()))
            continue;
        out += optionHelpEntry(entryNames(e), withSettings(withRange(brief ? e.brief : e.help, e.low, e.high)));
    }
    return out;
}

std::string groupNotes(G group)
{
    std::string out;
    for (const HelpNote& n : headlessHelpNotes())
        if (n.group == group)
            out += "\n" + wrappedParagraph(withSettings(n.text));
    return out;
}

std::string exitStatuses(bool brief)
{
    std::string out = "Exit status:\n";
    for (const ExitStatusText& s : exitStatusTexts()) {
        const std::string code = "  " + std::string(s.code);
        // The brief form pads the indented code to 8 columns. "  3" (3 characters) gets 5 spaces
        // and "  128+N" (7) gets 1; a code of 8 or more characters still gets 1. The full form
        // hands the bare code and its full text to optionHelpEntry.
        out += brief ? code + std::string(code.size() < 8 ? 8 - code.size() : 1, ' ') + s.brief + "\n"
                     : optionHelpEntry(s.code, s.full);
    }
    return out;
}

std::string topics()
{
    std::string out;
    for (const GroupName& g : kGroups)
        out += std::string(out.empty() ? "" : ", ") + g.topic;
    return out;
}

const char* const kIntro =
    "Loads every address of ADDRESS-LIST (a text file, one address per line; the address ends at the first blank; "
    "\"-\" reads the list from standard input), or the ADDRESSes given (each beginning with http:// or https://, "
    "numbered 1, 2, ... in the order given), into a browser that runs without a window, or over plain HTTP "
    "(--render), collects the links of each page and writes every accepted link on standard output in list "
    "order, as soon as its page and those before it are read. Links that begin with \"http://\" or \"https://\" "
    "are accepted, each at most once per page, written as the window program's address bar shows them (--uri: "
    "as URIs).";

std::string briefHelp()
{
    std::string out = std::string(kUsage) + "\n"
        + wrappedParagraph("Loads each address of ADDRESS-LIST (one a line; \"-\": standard input) or each ADDRESS "
                           "in a browser without a window, {jobs} at once, and writes the links of every page on "
                           "standard output, in list order.");
    // Groups with no brief entry are left out here, heading included. withSettings runs over the
    // whole assembled text, so the {jobs} in the opening paragraph is filled. The exit statuses
    // are added after that step.
    for (const GroupName& g : kGroups) {
        const std::string options = groupOptions(g.group, true);
        if (!options.empty())
            out += "\n" + std::string(g.heading) + ":\n" + options;
    }
    out += "\n"
        + wrappedParagraph("Every option, note and exit status in full: linktrawl --help all, or man linktrawl. One "
                           "group of options: linktrawl --help GROUP, GROUP one of " + topics() + ".");
    return withSettings(out) + "\n" + exitStatuses(true);
}

std::string groupHelp(const GroupName& g)
{
    // Only the Network group also shows the environment variables.
    return std::string(kUsage) + "\n" + g.heading + ":\n" + groupOptions(g.group, false) + groupNotes(g.group)
        + (g.group == G::Network ? "\nEnvironment:\n" + std::string(kHelpEnvironment) : std::string());
}

std::string fullHelp()
{
    std::string out = std::string(kUsage) + "\n" + wrappedParagraph(kIntro) + "\n"
        + wrappedParagraph(withSettings(
            "Pages load {jobs} at once unless --jobs says otherwise (the parallel search); --interval asks for the "
            "window program's search, one page a step. Every long option also takes its value as --name=VALUE, "
            "and short options without a value can be grouped (-kq)."))
        + "\nOptions:\n";
    // Unlike the brief help, every group's heading is printed even when it has no options. The
    // notes below follow in table order, not by group.
    for (const GroupName& g : kGroups)
        out += "\n" + std::string(g.heading) + ":\n" + groupOptions(g.group, false);
    out += "\nNotes:\n";
    for (const HelpNote& n : headlessHelpNotes())
        out += "\n" + wrappedParagraph(withSettings(n.text));
    return out + "\nEnvironment:\n" + kHelpEnvironment + "\nExamples:\n" + kHelpExamples + "\n" + exitStatuses(false);
}

} // namespace

bool isHelpTopic(std::string_view word)
{
    if (word == "all")
        return true;
    for (const GroupName& g : kGroups)
        if (word == g.topic)
            return true;
    return false;
}

std::string headlessHelpText(std::string_view topic)
{
    // An empty or unknown topic gives the brief help.
    if (topic == "all")
        return fullHelp();
    for (const GroupName& g : kGroups)
        if (topic == g.topic)
            return groupHelp(g);
    return briefHelp();
}

std::string headlessVersionText()
{
    // LT_VERSION: the project's version, given by cmake/ManPages.cmake.
    return std::string("linktrawl ") + LT_VERSION + "\n";
}

} // namespace lt
