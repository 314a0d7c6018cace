#pragma once
#include <string>
#include <string_view>

namespace lt {

// An address in the form the window's address bar shows (an IRI: "/中文",
// Unicode hosts) as a URI, as the engine's href gives it: the host in
// punycode, every byte that is not ASCII percent-encoded (UTF-8), escapes
// that were there kept. Text that is no URL stays as it is.
std::string uriForm(std::string_view address);

} // namespace lt
