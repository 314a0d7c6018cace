/*
 * Checks a --resolve entry's shape, port and addresses, and returns it unchanged for curl.
 */
#include "fetch/ResolveEntry.h"

#include "base/Error.h"

#include <arpa/inet.h>
#include <netinet/in.h>

namespace lt {

namespace {

bool isAddress(const std::string& text)
{
    in6_addr any;
    // Brackets mean IPv6; anything else must be IPv4, so a bare IPv6 address fails.
    if (text.size() > 2 && text.front() == '[' && text.back() == ']')
        return ::inet_pton(AF_INET6, text.substr(1, text.size() - 2).c_str(), &any) == 1;
    return ::inet_pton(AF_INET, text.c_str(), &any) == 1;
}

} // namespace

std::string resolveEntry(const std::string& text)
{
    const std::string quoted = "--resolve '" + text + "'";
    // The leading '+' is stripped only for checking; the returned text keeps it.
    const std::string entry = !text.empty() && text.front() == '+' ? text.substr(1) : text;
    const std::size_t first = entry.find(':');
    const std::size_t second = first == std::string::npos ? first : entry.find(':', first + 1);
    // The host, before the first colon, must not be empty, and a second colon must follow.
    if (second == std::string::npos || first == 0)
        throw Error(quoted + ": give it as HOST:PORT:ADDRESS");
    const std::string port = entry.substr(first + 1, second - first - 1);
    // The length check comes before stoi, so stoi cannot overflow; "0" and "70000" both fail.
    if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos
        || std::stoi(port) < 1 || std::stoi(port) > 65535)
        throw Error(quoted + ": the port is a number from 1 to 65535, not '" + port + "'");
    std::size_t at = second + 1;
    // The loop checks at least one address, so an empty list or a trailing comma yields an empty
    // address, which fails.
    do {
        const std::size_t comma = std::min(entry.find(',', at), entry.size());
        const std::string address = entry.substr(at, comma - at);
        if (!isAddress(address))
            throw Error(quoted + ": '" + address + "' is no IPv4 address or IPv6 address in brackets");
        at = comma + 1;
    } while (at <= entry.size());
    return text;
}

} // namespace lt
