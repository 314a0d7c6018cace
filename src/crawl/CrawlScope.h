#pragma once
#include "crawl/AddressFilter.h"
#include "crawl/CrawlAddress.h"
#include "crawl/RegistrableDomain.h"

#include <optional>
#include <string>
#include <vector>
#include <string_view>

namespace lt {

// How far a crawl may go from the page of the list a link descends from
// (its seed).
enum class Scope {
    Host,   // the seed's host
    Site,   // the seed's registrable domain (Public Suffix List)
    Origin, // the seed's scheme, host and port
    Any,
};

// "host", "site", "origin", "any"; nothing for another word.
std::optional<Scope> scopeNamed(std::string_view name);

// Whether a link is followed, as far as the address tells: in scope of
// its seed, and through --include/--exclude on its normalized address.
class LinkScope {
public:
    LinkScope(Scope scope, AddressFilter filter) : scope_(scope), filter_(std::move(filter)) {}

    bool follows(const CrawlAddress& seed, const CrawlAddress& link) const;
    // The links of a page that are followed, normalized, in page order:
    // those in scope of one of the seed's addresses (see seedAddresses);
    // those that are no http(s) address are not.
    std::vector<CrawlAddress> followed(
        const std::vector<CrawlAddress>& seed, const std::vector<std::string>& links) const;

private:
    bool inScope(const CrawlAddress& seed, const CrawlAddress& link) const;

    Scope scope_;
    AddressFilter filter_;
    RegistrableDomain sites_;
};

// The addresses a seed is judged by: its own, and where its page ended
// after redirects, when it moved (CrawlLine::seedAddress, seedFinal). None
// when neither is an http(s) address.
std::vector<CrawlAddress> seedAddresses(const std::string& address, const std::string& final);

} // namespace lt
