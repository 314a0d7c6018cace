/*
 * Maps a host to its registrable domain through libpsl, holding one loaded list for the object's
 * life. IP literals, and hosts the list gives no domain for, stand for themselves.
 */
#include "crawl/RegistrableDomain.h"

#include "base/Error.h"

#include <arpa/inet.h>
#include <libpsl.h>

namespace lt {

namespace {

bool isIpAddress(const std::string& host)
{
    // A leading "[" marks an IPv6 literal. Any other host counts as an address only if it parses
    // as dotted IPv4.
    if (!host.empty() && host.front() == '[')
        return true;
    in_addr a{};
    return ::inet_pton(AF_INET, host.c_str(), &a) == 1;
}

} // namespace

RegistrableDomain::RegistrableDomain()
    : psl_(psl_latest(nullptr))
{
    if (!psl_)
        throw Error("the Public Suffix List could not be read");
}

RegistrableDomain::~RegistrableDomain()
{
    psl_free(psl_);
}

std::string RegistrableDomain::siteOf(std::string_view host) const
{
    std::string name(host);
    // A trailing dot names the same host.
    if (!name.empty() && name.back() == '.')
        name.pop_back();
    if (isIpAddress(name))
        return name;
    const char* domain = psl_registrable_domain(psl_, name.c_str());
    return domain ? std::string(domain) : name;
}

} // namespace lt
