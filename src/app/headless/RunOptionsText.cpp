/*
 * Turns the options that shape a run's output into canonical one-option lines, and reconciles a
 * continued run's command line with the lines an earlier run saved. outputShapingOptions emits its
 * lines in a fixed order so two runs compare line by line. adoptSavedOptions groups both sets by
 * option name and checks every given option against the saved ones. It then feeds the saved
 * options that were left out back through applyOptionWords.
 */
#include "app/headless/RunOptionsText.h"

#include "base/Error.h"

#include <map>
#include <sstream>

namespace lt {

namespace {

const char* renderName(ParallelSettings::Render r)
{
    switch (r) {
    case ParallelSettings::Render::Always:
        return "always";
    case ParallelSettings::Render::Never:
        return "never";
    case ParallelSettings::Render::Auto:
        break;
    }
    // A value outside the listed enumerators leaves the switch and gets the same name as Auto.
    return "auto";
}

const char* formatName(OutputFormat f)
{
    switch (f) {
    case OutputFormat::JsonLines:
        return "jsonl";
    case OutputFormat::Csv:
        return "csv";
    case OutputFormat::Text:
        break;
    }
    return "text";
}

std::string nameOf(const std::string& line)
{
    // With no space, find returns npos and substr takes the whole line as the name.
    return line.substr(0, line.find(' '));
}

// The lines of each option, by name.
std::map<std::string, std::vector<std::string>> byName(const std::vector<std::string>& lines)
{
    // Repeated options such as several --click lines stay together in their order, so a group
    // compares as a whole.
    std::map<std::string, std::vector<std::string>> out;
    for (const std::string& l : lines)
        out[nameOf(l)].push_back(l);
    return out;
}

std::string quoted(const std::vector<std::string>& lines)
{
    std::string out;
    for (const std::string& l : lines)
        out += (out.empty() ? "«" : ", «") + l + "»";
    return out;
}

} // namespace

std::vector<std::string> outputShapingOptions(const HeadlessOptions& o)
{
    // Exactly one of --https and --http-only is always listed, so saved text always records that
    // choice.
    std::vector<std::string> lines{std::string("--format ") + formatName(o.format), o.https ? "--https" : "--http-only"};
    if (o.lineOffset)
        lines.push_back("--line-offset " + std::to_string(o.lineOffset));
    lines.push_back(std::string("--render ") + renderName(o.render));
    if (o.uris)
        lines.push_back("--uri");
    if (o.deep)
        lines.push_back("--deep");
    if (o.scroll)
        lines.push_back("--scroll");
    for (const std::string& c : o.clickSelectors)
        lines.push_back("--click " + c);
    // --scroll-max appears only when scrolling or clicking uses it.
    if (o.scroll || !o.clickSelectors.empty())
        lines.push_back("--scroll-max " + std::to_string(o.scrollRounds));
    // Crawl options appear only for a crawl. A list run therefore lacks them, and the second check
    // in adoptSavedOptions refuses them on a continued list run.
    if (o.depth > 0 || o.maxPages > 0) {
        lines.push_back("--depth " + std::to_string(o.depth));
        lines.push_back("--scope " + o.scope);
        for (const std::string& r : o.include)
            lines.push_back("--include " + r);
        for (const std::string& r : o.exclude)
            lines.push_back("--exclude " + r);
        if (o.maxPages > 0)
            lines.push_back("--max-pages " + std::to_string(o.maxPages));
    }
    if (o.robots)
        lines.push_back("--robots");
    return lines;
}

void adoptSavedOptions(HeadlessOptions& o, const std::string& text)
{
    std::vector<std::string> saved;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);)
        if (!l.empty())
            saved.push_back(l);
    // --https and --http-only are one choice.
    const auto givenName = [&](const std::string& name) {
        if (name == "--https" || name == "--http-only")
            return o.given.count("--https") || o.given.count("--http-only");
        return o.given.count(name) > 0;
    };
    const auto savedBy = byName(saved), hereBy = byName(outputShapingOptions(o));
    std::vector<std::string> words;
    for (const auto& [name, lines] : savedBy) {
        if (!givenName(name)) {
            for (const std::string& l : lines) {
                // Only the first space splits name from value, so a value containing spaces stays
                // one word.
                const std::size_t space = l.find(' ');
                words.push_back(l.substr(0, space));
                if (space != std::string::npos)
                    words.push_back(l.substr(space + 1));
            }
            continue;
        }
        const auto here = hereBy.find(name);
        // Lines must match in count and order: saved --click a and --click b against a given
        // --click a alone is refused.
        if (here == hereBy.end() || here->second != lines)
            throw UsageError("the saved search was run with " + quoted(lines) + ", and --continue goes on with it: "
                             "give " + (lines.size() > 1 ? "them" : "it") + " as saved, or not at all");
    }
    // One the saved search did not have is not to be given either (a crawl
    // continued as a list, or a list as a crawl).
    for (const auto& [name, lines] : hereBy)
        if (!savedBy.count(name) && givenName(name) && !(name == "--https" || name == "--http-only"))
            throw UsageError("the saved search was run without " + name + ", and --continue goes on with it: "
                             "give no " + name);
    // The words are applied only after every check has passed, so a refusal leaves the options
    // unchanged.
    applyOptionWords(o, words);
}

} // namespace lt
