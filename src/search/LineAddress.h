#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace lt {

// What the address of a line of the list names, read as a browser's
// address bar reads it.

// Length of the scheme name an address starts with (a letter, then letters,
// digits, "+", "-" or "."), when a ":" follows it; 0 otherwise.
std::size_t schemeLength(std::string_view address);

// Whether the address starts with a scheme of its own: one the engine
// knows, or any followed by "//". "localhost:8080/x" names a host.
bool namesItsScheme(std::string_view address);

// Why the engine cannot load the address as a page, in words for the user
// ("not an address", "bad host name", "address longer than 2 MiB",
// "unsupported scheme ftp"); nothing when it can. An empty address has no
// problem: it names nothing to load. A web address longer than
// kLongestSentAddress is refused too: servers answer such a request with
// 414 at best (nginx and Apache take 8 KiB, the largest CDNs 32 to 64).
std::optional<std::string> addressProblem(std::string_view address);
inline constexpr std::size_t kLongestSentAddress = 64 * 1024;

// The site an address belongs to, for the rules of a site: its host name
// in lower case (an address without a scheme is a web address, as an
// address bar reads it); "" for an address of no site (a file, a blank
// page, data, mailto:).
std::string siteOfAddress(std::string_view address);

} // namespace lt
