#pragma once
#include "crawl/RobotsCache.h"
#include "fetch/FetchRequest.h"
#include "fetch/FetchResponse.h"

#include <string>

namespace lt {

// The request for a robots.txt: its first RobotsRules::kParseBytes, the
// rest not fetched, within timeoutMs (redirects included).
FetchRequest robotsRequest(const std::string& robotsAddress, Ms timeoutMs);

// What its response means for RFC 9309: a status with the body that came,
// or, when none came whole, unreachable, with why in words ("did not arrive
// within 15 s", "could not be fetched (connection refused)").
RobotsAnswer robotsAnswerOf(const FetchResponse& response, Ms timeoutMs);

} // namespace lt
