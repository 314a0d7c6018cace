#pragma once
#include "app/headless/HeadlessOptions.h"
#include "app/headless/OptionTable.h"

#include <set>
#include <span>
#include <string_view>

namespace lt {

// What a parse has seen: the options' values, and which were given.
struct ParsedCommand {
    HeadlessOptions o;
    std::set<std::string_view> given; // long names
};

using HeadlessOptionEntry = OptionEntry<ParsedCommand>;

// The options of linktrawl, in the order of --help.
std::span<const HeadlessOptionEntry> headlessOptionEntries();

// "--jobs" or "-j" (a short name without its dash: 'j'); null when none.
const HeadlessOptionEntry* headlessOptionNamed(std::string_view longName);
const HeadlessOptionEntry* headlessOptionWithShortName(char shortName);

} // namespace lt
