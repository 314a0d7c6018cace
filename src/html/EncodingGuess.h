#pragma once
#include <string>
#include <string_view>

namespace lt {

// The encoding a page that declares none, and holds bytes past ASCII, is
// read in here, by the engine's name for it: what ICU's detector makes of
// its bytes. The engine runs a detector of its own, whose guess this may
// miss; like it, this never guesses UTF-8 for a page (it reads
// windows-1252, its default, then).
std::string encodingGuess(std::string_view body);

} // namespace lt
