#pragma once
#include <string>

namespace lt {

// A --resolve entry as curl takes it: HOST:PORT:ADDRESS[,ADDRESS]..., the
// addresses IPv4 or IPv6 (in brackets), a leading "+" allowed: requests for
// HOST on PORT connect to ADDRESS without asking the resolver. Returns the
// text for CURLOPT_RESOLVE; raises Error quoting it when it is none.
std::string resolveEntry(const std::string& text);

} // namespace lt
