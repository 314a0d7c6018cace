#pragma once
#include <string>
#include <string_view>

namespace lt {

// What linktrawl --help shows. Without a topic: the options users reach
// for first, a line each, and where the rest is. "all": every option and
// note in full (the manual page is made of it). A group's name ("crawl"):
// its options and notes in full.
std::string headlessHelpText(std::string_view topic = {});
// Whether word names a topic of --help.
bool isHelpTopic(std::string_view word);

// "linktrawl VERSION", the project's version, with a line end.
std::string headlessVersionText();

} // namespace lt
