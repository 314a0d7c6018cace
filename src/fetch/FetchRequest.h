#pragma once
#include "base/Ms.h"

#include <string>

namespace lt {

struct FetchRequest {
    std::string url;
    // For the whole load, redirects included.
    Ms timeoutMs = 30000;
};

} // namespace lt
