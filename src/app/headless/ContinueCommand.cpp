#include "app/headless/ContinueCommand.h"

#include "app/headless/RunOptionsText.h"

#include <algorithm>
#include <cctype>
#include <set>

namespace lt {

namespace {

// A word as a shell reads it back.
std::string quotedWord(const std::string& word)
{
    const bool plain = !word.empty() && std::all_of(word.begin(), word.end(), [](unsigned char c) {
        return std::isalnum(c) || std::string_view("-_./:=@%+,").find(static_cast<char>(c)) != std::string_view::npos;
    });
    if (plain)
        return word;
    std::string out = "'";
    for (const char c : word)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

} // namespace

std::string continueCommand(const HeadlessOptions& options, const std::vector<std::string>& args)
{
    if (!options.queueAddress.empty())
        return {};
    // What the saved search keeps: its list, filters and the options that
    // shape its output; --continue refuses some of them, and a --save file
    // is written anew, under another name.
    std::set<std::string, std::less<>> kept{"--continue", "--resume", "--own-site", "--filter", "--contain",
                                            "--not-contain", "--sitemap", "--save", "--help", "--version"};
    for (const std::string& line : outputShapingOptions(options))
        kept.insert(line.substr(0, line.find(' ')));
    std::string command = "linktrawl --continue";
    bool hidden = false;
    for (const SpeltOption& o : speltOptions(args)) {
        if (kept.count(o.name))
            continue;
        for (const std::string& word : o.words) {
            command += " " + quotedWord(word);
            hidden = hidden || (word.find('*') != std::string::npos && (o.name == "--proxy" || o.name == "--header"));
        }
    }
    if (options.readsStandardInput())
        command += ", its list on standard input again";
    if (hidden)
        command += " (the values shown as * given again)";
    return command;
}

} // namespace lt
