#pragma once
#include <string>

namespace lt {

// What the search controller says in the window program's words, said in
// linktrawl's: English, as its other messages. A text it does not know
// stays as it is.
std::string inEnglish(const std::string& windowText);

// A sentence of the shared messages ("The page's renderer crashed; ...") as
// the clause linktrawl's messages make of it, after "line 7 (…): " or in
// the summary: its first word in lower case, unless it is a name ("HTTP").
std::string asClause(std::string text);

} // namespace lt
