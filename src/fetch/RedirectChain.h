#pragma once
#include "base/Ms.h"

#include <string_view>

namespace lt {

// The redirects of one page load, followed as Chromium follows them: 301,
// 302, 303, 307 and 308 with a Location, at most maxRedirects in a row, to
// http and https addresses only. The load's timeout runs over the whole
// chain. Knows no clock: the time is passed in.
class RedirectChain {
public:
    enum class Step {
        Follow,
        TooMany,      // one more than maxRedirects
        UnsafeScheme, // to an address that is not http or https
    };

    RedirectChain(Ms start, Ms timeoutMs, int maxRedirects)
        : deadline_(start + timeoutMs), maxRedirects_(maxRedirects)
    {
    }

    // Whether a response with this status and a Location is a redirect.
    static bool redirects(int status);
    // A redirect to target, an absolute address (curl's CURLINFO_REDIRECT_URL).
    Step follow(std::string_view target);
    // The time the next request of the chain may take from now; 0 when the
    // load has timed out.
    Ms leftMs(Ms now) const { return now < deadline_ ? deadline_ - now : 0; }
    int count() const { return count_; }

private:
    Ms deadline_;
    int maxRedirects_;
    int count_ = 0;
};

} // namespace lt
