#include "app/headless/RobotsFetch.h"

#include "crawl/RobotsRules.h"

namespace lt {

FetchRequest robotsRequest(const std::string& robotsAddress, Ms timeoutMs)
{
    FetchRequest r{robotsAddress, timeoutMs};
    r.headBytes = RobotsRules::kParseBytes;
    return r;
}

RobotsAnswer robotsAnswerOf(const FetchResponse& response, Ms timeoutMs)
{
    RobotsAnswer a;
    // An error status is an answer, its body is not needed; a failure of
    // the network, even after the status came, is none.
    if (response.status > 0 && (!response.failure || response.failure->hasDocument())) {
        a.status = response.status;
        a.body = response.body;
        return a;
    }
    constexpr int kTimedOut = -7;
    if (response.failure && response.failure->code == kTimedOut)
        a.failure = "did not arrive within " + std::to_string((timeoutMs + 999) / 1000) + " s";
    else
        a.failure = "could not be fetched (" + (response.failure ? response.failure->words : response.detail) + ")";
    return a;
}

} // namespace lt
