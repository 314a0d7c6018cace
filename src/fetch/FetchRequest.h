#pragma once
#include "base/Ms.h"

#include <string>

namespace lt {

struct FetchRequest {
    std::string url;
    // For the whole load, redirects included.
    Ms timeoutMs = 30000;
    // A redirect ends the request, its target in FetchResponse::redirectTo:
    // for a caller that judges each hop itself.
    bool stopAtRedirect = false;
};

} // namespace lt
