/*
 * Turns a line's plain answer and its route into the next step, and decides whether a plain page
 * may stand in when the browser fails. Failed and NeedsBrowser answers are settled whatever the
 * route; only a Page answer looks at the route.
 */
#include "parallel/ReadingPolicy.h"

namespace lt {

ReadingPolicy::Step ReadingPolicy::afterPlain(ParallelSettings::Render render, Reading route,
                                              const FetchAnswer& answer)
{
    using K = Step::Kind;
    switch (answer.kind) {
    case FetchAnswer::Kind::Failed:
        // Without failure details, the reason is the fixed words "no answer".
        return {K::Fail, answer.failure ? answer.failure->words : "no answer"};
    case FetchAnswer::Kind::NeedsBrowser:
        if (render != ParallelSettings::Render::Never)
            return {K::Browser, answer.whyBrowser};
        if (!answer.pageRead)
            return {K::Fail, answer.whyBrowser + ": only the browser reads it"};
        return {K::Deliver, answer.whyBrowser};
    case FetchAnswer::Kind::Page:
        break;
    }
    switch (route) {
    case Reading::Browser:
    case Reading::Http:
        return {K::Deliver};
    case Reading::Proof:
        // A Proof page that runs nothing is delivered from HTTP, with kRunsNothing as its whyHttp
        // for the report; one that runs something must be compared.
        if (!answer.runs)
            return {K::Deliver, {}, kRunsNothing};
        return {K::BothWays};
    case Reading::Both:
        return {K::BothWays};
    }
    // A route outside the listed values is read both ways.
    return {K::BothWays};
}

std::optional<std::string> ReadingPolicy::fallback(ParallelSettings::Render render, const FetchAnswer* plain,
                                                   const std::string& reason)
{
    // Only auto mode falls back, and only to a plain reading that came as a page running nothing.
    if (render != ParallelSettings::Render::Auto || !plain || plain->kind != FetchAnswer::Kind::Page || plain->runs)
        return std::nullopt;
    return "the browser could not read it (" + reason + "), and " + kRunsNothing;
}

} // namespace lt
