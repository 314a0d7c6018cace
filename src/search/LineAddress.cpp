#include "search/LineAddress.h"

#include "text/TextEncoding.h"

namespace lt {

std::size_t schemeLength(std::string_view address)
{
    auto isAlpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (address.empty() || !isAlpha(address[0]))
        return 0;
    std::size_t i = 1;
    while (i < address.size() && (isAlpha(address[i]) || (address[i] >= '0' && address[i] <= '9')
                                  || address[i] == '+' || address[i] == '-' || address[i] == '.'))
        ++i;
    return i < address.size() && address[i] == ':' ? i : 0;
}

bool namesItsScheme(std::string_view address)
{
    static const char* const known[] = {"http", "https", "file", "ftp", "about", "data", "blob", "javascript",
                                        "mailto", "tel", "sms", "news", "ws", "wss", "view-source", "filesystem"};
    const std::size_t n = schemeLength(address);
    if (n == 0)
        return false;
    if (address.substr(n + 1, 2) == "//")
        return true;
    const std::string scheme = foldCase(address.substr(0, n));
    for (const char* k : known)
        if (scheme == k)
            return true;
    return false;
}

std::string siteOfAddress(std::string_view address)
{
    std::string_view rest = address;
    if (namesItsScheme(address)) {
        const std::size_t n = schemeLength(address);
        const std::string scheme = foldCase(address.substr(0, n));
        if ((scheme != "http" && scheme != "https") || address.substr(n + 1, 2) != "//")
            return {};
        rest = address.substr(n + 3);
    } else if (address.empty() || address[0] == '/') {
        return {};
    }
    std::string_view host = rest.substr(0, rest.find_first_of("/?#\\"));
    if (const std::size_t at = host.rfind('@'); at != std::string_view::npos)
        host.remove_prefix(at + 1);
    if (!host.empty() && host[0] == '[')
        host = host.substr(0, host.find(']') + 1);
    else
        host = host.substr(0, host.find(':'));
    return foldCase(host);
}

} // namespace lt
