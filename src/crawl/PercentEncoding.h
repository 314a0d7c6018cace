#pragma once
#include <string>
#include <string_view>

namespace lt {

// Which part of an address a run of bytes is, for the bytes it may hold raw.
enum class AddressPart { UserInfo, Path, Query, Fragment };

// The canonical percent-encoding of one part of an address (RFC 3986 6.2.2):
// escapes in upper-case hex, escapes of unreserved characters decoded, and
// every byte the part may not hold raw escaped (space, controls, non-ASCII
// such as raw UTF-8, a "%" that starts no escape). Reserved characters keep
// their form: "%2F" and "/" stay different, as they name different things.
// Applying it twice gives the same bytes.
std::string canonicalEscapes(std::string_view part, AddressPart kind);

// Whether c is an unreserved character (letters, digits, "-", ".", "_", "~").
bool isUnreserved(unsigned char c);

} // namespace lt
