/*
 * Decides for each redirect whether a load may follow it, counting hops and checking the scheme.
 */
#include "fetch/RedirectChain.h"

#include <cctype>

namespace lt {

namespace {

bool startsWithNoCase(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i])
            return false;
    return true;
}

} // namespace

bool RedirectChain::redirects(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

RedirectChain::Step RedirectChain::follow(std::string_view target)
{
    // The scheme is checked first, so an unsafe target reports UnsafeScheme even past the limit.
    if (!startsWithNoCase(target, "http://") && !startsWithNoCase(target, "https://"))
        return Step::UnsafeScheme;
    // With maxRedirects 20, the 21st call returns TooMany and count stays 20.
    if (count_ >= maxRedirects_)
        return Step::TooMany;
    ++count_;
    return Step::Follow;
}

} // namespace lt
