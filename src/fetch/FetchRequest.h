#pragma once
#include "base/Ms.h"

#include <cstddef>
#include <string>
#include <vector>

namespace lt {

struct FetchRequest {
    std::string url;
    // For the whole load, redirects included.
    Ms timeoutMs = 30000;
    // A redirect ends the request, its target in FetchResponse::redirectTo:
    // for a caller that judges each hop itself.
    bool stopAtRedirect = false;
    // When not 0: a body is read this far and no further, and what came
    // of it is the answer (robots.txt, which is read only so far).
    std::size_t headBytes = 0;
    // The cookies one page's earlier hops set (FetchResponse::cookies), as
    // cookies.txt lines: the request starts with them and --cookies alone.
    std::vector<std::string> cookies = {};
};

} // namespace lt
