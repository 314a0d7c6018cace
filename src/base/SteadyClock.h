#pragma once
#include "base/Ms.h"

#include <chrono>

namespace lt {

// The machine's monotonic clock in Ms, for the code that passes the time in
// to the rules.
inline Ms steadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace lt
