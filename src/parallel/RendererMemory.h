#pragma once
#include <cstdint>

namespace lt {

// The memory a process holds now (its resident set, from /proc), in
// bytes; 0 when it cannot be read (the process has ended).
std::int64_t residentBytes(long pid);

} // namespace lt
