/*
 * Decides which links a crawl follows. Each link is parsed with crawlAddress and kept when it is
 * in scope of at least one seed address and passes the AddressFilter. Scope compares the host, the
 * registrable domain, or scheme, host and port, as scopeNamed chose from its word.
 */
#include "crawl/CrawlScope.h"

#include "base/Error.h"

#include <algorithm>

namespace lt {

std::optional<Scope> scopeNamed(std::string_view name)
{
    // Names match exactly and only in lower case, so "Host" gives nothing.
    if (name == "host")
        return Scope::Host;
    if (name == "site")
        return Scope::Site;
    if (name == "origin")
        return Scope::Origin;
    if (name == "any")
        return Scope::Any;
    return std::nullopt;
}

bool LinkScope::inScope(const CrawlAddress& seed, const CrawlAddress& link) const
{
    switch (scope_) {
    case Scope::Host:
        return seed.host == link.host;
    case Scope::Site:
        // Equal hosts match without asking siteOf. Otherwise "a.example.com" and "b.example.com"
        // match when siteOf gives both the same domain.
        return seed.host == link.host || sites_.siteOf(seed.host) == sites_.siteOf(link.host);
    case Scope::Origin:
        // An http page and an https page of one host are out of scope of each other here, as are
        // two ports.
        return seed.scheme == link.scheme && seed.host == link.host && seed.port == link.port;
    case Scope::Any:
        return true;
    }
    return false;
}

bool LinkScope::follows(const CrawlAddress& seed, const CrawlAddress& link) const
{
    // The filter sees the normalized key, which never includes a fragment.
    return inScope(seed, link) && filter_.passes(link.key);
}

std::vector<CrawlAddress> LinkScope::followed(
    const std::vector<CrawlAddress>& seed, const std::vector<std::string>& links) const
{
    std::vector<CrawlAddress> out;
    for (const std::string& link : links) {
        // A link that is not an http(s) address is skipped rather than raised, and the rest of the
        // page is still read.
        try {
            CrawlAddress a = crawlAddress(link);
            // There is no deduplication: a link listed twice on the page is kept twice.
            if (std::any_of(seed.begin(), seed.end(), [&](const CrawlAddress& s) { return follows(s, a); }))
                out.push_back(std::move(a));
        } catch (const Error&) {
        }
    }
    return out;
}

std::vector<CrawlAddress> seedAddresses(const std::string& address, const std::string& final)
{
    std::vector<CrawlAddress> out;
    for (const std::string* a : {&address, &final}) {
        try {
            // An empty string adds nothing, and one that fails to parse is left out. If both
            // addresses are equal, both are kept.
            if (!a->empty())
                out.push_back(crawlAddress(*a));
        } catch (const Error&) {
        }
    }
    return out;
}

} // namespace lt
