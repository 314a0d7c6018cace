#pragma once
#include "app/headless/HeadlessOptionEntries.h"

#include <span>
#include <string>

namespace lt {

// A paragraph of what --help all says besides the options: the group
// whose --help shows it too, and its text, numbers as {name}.
struct HelpNote {
    HeadlessOptionEntry::Group group;
    const char* text;
};
std::span<const HelpNote> headlessHelpNotes();

// The environment variables the command reads, as --help lists them.
extern const char* const kHelpEnvironment;
// Examples of command lines, each with what it does.
extern const char* const kHelpExamples;

// text with its {name}s filled in from the numbers the searches use
// (ParallelSettings), {range} left for the option's own.
std::string withSettings(std::string text);

} // namespace lt
