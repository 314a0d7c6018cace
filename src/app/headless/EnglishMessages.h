#pragma once
#include <string>

namespace lt {

// What the search controller says in the window program's words, said in
// linktrawl's: English, as its other messages. A text it does not know
// stays as it is.
std::string inEnglish(const std::string& windowText);

} // namespace lt
