/*
 * Rewrites one part of an address into canonical percent-encoding in a single pass. A well-formed
 * escape is decoded when it names an unreserved byte and is written again in upper-case hex
 * otherwise. A raw byte is kept only if the part may hold it raw. The part kind only widens that
 * raw set beyond the unreserved and sub-delimiter bytes.
 */
#include "crawl/PercentEncoding.h"
#include "text/AsciiText.h"

namespace lt {

namespace {


bool isSubDelim(unsigned char c)
{
    switch (c) {
    case '!': case '$': case '&': case '\'': case '(': case ')':
    case '*': case '+': case ',': case ';': case '=':
        return true;
    default:
        return false;
    }
}

// The bytes RFC 3986 lets the part hold raw (besides escapes).
bool rawAllowed(unsigned char c, AddressPart kind)
{
    if (isUnreserved(c) || isSubDelim(c))
        return true;
    switch (kind) {
    case AddressPart::UserInfo:
        return c == ':';
    case AddressPart::Path:
        return c == ':' || c == '@' || c == '/';
    case AddressPart::Query:
    case AddressPart::Fragment:
        return c == ':' || c == '@' || c == '/' || c == '?';
    }
    return false;
}

void appendEscape(std::string& out, unsigned char c)
{
    static const char hex[] = "0123456789ABCDEF";
    out += '%';
    out += hex[c >> 4];
    out += hex[c & 15];
}

} // namespace

bool isUnreserved(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.'
        || c == '_' || c == '~';
}

std::string canonicalEscapes(std::string_view part, AddressPart kind)
{
    std::string out;
    out.reserve(part.size());
    for (std::size_t i = 0; i < part.size(); ++i) {
        const auto c = static_cast<unsigned char>(part[i]);
        // An escape needs all three bytes. "%4" at the end, or "%G1", is no escape, so its "%" is
        // itself escaped to "%25". Examples: "%7e" becomes "~", and "%2f" becomes "%2F".
        if (c == '%' && i + 2 < part.size() && hexValue(part[i + 1]) >= 0 && hexValue(part[i + 2]) >= 0) {
            const auto v = static_cast<unsigned char>(hexValue(part[i + 1]) * 16 + hexValue(part[i + 2]));
            if (isUnreserved(v))
                out += static_cast<char>(v);
            else
                appendEscape(out, v);
            i += 2;
        } else if (c != '%' && rawAllowed(c, kind)) {
            out += static_cast<char>(c);
        } else {
            appendEscape(out, c);
        }
    }
    return out;
}

} // namespace lt
