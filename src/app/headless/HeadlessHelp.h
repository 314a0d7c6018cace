#pragma once
#include <string>

namespace lt {

// What linktrawl --help shows: the options from their one table, and what
// the searches do, with the numbers they use.
std::string headlessHelpText();

// "linktrawl VERSION", the project's version, with a line end.
std::string headlessVersionText();

} // namespace lt
