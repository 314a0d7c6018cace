#pragma once
#include <string>
#include <string_view>

struct psl_ctx_st;

namespace lt {

// The site of a host by the Public Suffix List: its registrable domain
// ("www.example.co.uk" -> "example.co.uk"). The list is the system's
// (/usr/share/publicsuffix), read once per object. An IP address, or a host
// that has no registrable domain ("localhost", "co.uk"), is its own site.
class RegistrableDomain {
public:
    RegistrableDomain();
    ~RegistrableDomain();
    RegistrableDomain(const RegistrableDomain&) = delete;
    RegistrableDomain& operator=(const RegistrableDomain&) = delete;

    // host: lower case, ACE (as CrawlAddress has it).
    std::string siteOf(std::string_view host) const;

private:
    psl_ctx_st* psl_;
};

} // namespace lt
