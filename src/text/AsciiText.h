#pragma once
#include <string_view>

namespace lt {

// The ASCII rules that addresses, headers and robots files share.

// The value of a hexadecimal digit, -1 for any other character.
int hexValue(char c);
// The text without the blanks (spaces and tabs) at its ends.
std::string_view trimmedBlanks(std::string_view text);

} // namespace lt
