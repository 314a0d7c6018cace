// A URL's host as the engine writes it: escapes decoded, letters lowered,
// what a host may not hold escaped (the URL then is not valid), IPv4 in any
// number form and IPv6 in their canonical forms, and names that are not
// ASCII through UTS 46 as Chromium configures it: transitional mapping
// ("faß" -> "fass"), the bidi check, hyphen and length errors ignored.
// ICU does this for us as it does for Chromium; libidn2 applies IDNA2008
// rules of its own (no bidi check, refused hyphens) and gives other hosts.
#include "html/UrlSyntax.h"

#include <array>
#include <cstdint>
#include <unicode/uidna.h>

namespace lt::urlsyntax {

namespace {

int toInt(std::size_t n)
{
    return static_cast<int>(n);
}

// Marks a character that is escaped in a host without making it invalid; no ASCII character lowers
// to 0xFF, so the mark cannot clash with a real character.
constexpr unsigned char kEsc = 0xFF;

// What each ASCII character becomes in a host: itself lowered, kEsc for
// escaped but allowed, 0 for escaped and not allowed.
constexpr std::array<unsigned char, 128> hostChars()
{
    // Zero-initialized, so each character not listed (controls other than space, '/', '%', '?',
    // backslash and others) is escaped and makes the host not valid. A decoded "%2F" is written
    // back as "%2F" and fails.
    std::array<unsigned char, 128> table{};
    for (int c = 'a'; c <= 'z'; ++c) {
        table[static_cast<std::size_t>(c)] = static_cast<unsigned char>(c);
        // Each uppercase letter maps to its lowercase form.
        table[static_cast<std::size_t>(c - 32)] = static_cast<unsigned char>(c);
    }
    for (int c = '0'; c <= '9'; ++c)
        table[static_cast<std::size_t>(c)] = static_cast<unsigned char>(c);
    for (const char c : std::string_view("+-.:[]_"))
        table[static_cast<unsigned char>(c)] = static_cast<unsigned char>(c);
    for (const char c : std::string_view(" !\"#$&'()*,;<=>@^`{|}~"))
        table[static_cast<unsigned char>(c)] = kEsc;
    return table;
}

constexpr std::array<unsigned char, 128> kHostChars = hostChars();

bool isHex(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

int hexValue(char c)
{
    // Only meaningful after isHex has accepted c.
    return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
}

// Escapes decoded, ASCII lowered or escaped, other bytes copied.
bool simpleHost(std::string_view host, std::string& out, bool& nonAscii)
{
    nonAscii = false;
    bool success = true;
    for (std::size_t i = 0; i < host.size(); ++i) {
        auto c = static_cast<unsigned char>(host[i]);
        // An escape is decoded first and then judged like a raw character, so "%41" becomes "a"
        // and "%2E" a dot.
        if (c == '%') {
            // A '%' without two hex digits after it is written "%25" and fails the host.
            if (i + 2 >= host.size() || !isHex(host[i + 1]) || !isHex(host[i + 2])) {
                appendEscaped('%', out);
                success = false;
                continue;
            }
            c = static_cast<unsigned char>(hexValue(host[i + 1]) * 16 + hexValue(host[i + 2]));
            i += 2;
        }
        if (c < 0x80) {
            const unsigned char to = kHostChars[c];
            if (to == 0) {
                appendEscaped(c, out);
                success = false;
            } else if (to == kEsc) {
                appendEscaped(c, out);
            } else {
                out += static_cast<char>(to);
            }
        } else {
            // Non-ASCII bytes, raw or decoded from escapes, are copied unchanged and flagged for
            // IDN handling by the caller.
            out += static_cast<char>(c);
            nonAscii = true;
        }
    }
    return success;
}

bool validUtf8(std::string_view s)
{
    // Rejects C0, C1 and F5-and-up lead bytes, truncated or broken continuations, and overlong
    // three- and four-byte forms (E0 followed by less than A0, F0 by less than 90). Also rejects
    // surrogates (ED followed by A0 or more) and values past U+10FFFF (F4 followed by 90 or more).
    for (std::size_t i = 0; i < s.size();) {
        const auto lead = static_cast<unsigned char>(s[i]);
        std::size_t n = lead < 0x80 ? 1 : lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
                                                                       : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                                                                      : 0;
        if (n == 0 || i + n > s.size())
            return false;
        for (std::size_t k = 1; k < n; ++k) {
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80)
                return false;
        }
        if (n == 3) {
            const auto b = static_cast<unsigned char>(s[i + 1]);
            if ((lead == 0xE0 && b < 0xA0) || (lead == 0xED && b >= 0xA0))
                return false;
        } else if (n == 4) {
            const auto b = static_cast<unsigned char>(s[i + 1]);
            if ((lead == 0xF0 && b < 0x90) || (lead == 0xF4 && b >= 0x90))
                return false;
        }
        i += n;
    }
    return true;
}

const UIDNA* idna()
{
    // One UTS 46 converter is opened on first use and shared for the rest of the run; C++ sets up
    // the static only once, even across threads. Only UIDNA_CHECK_BIDI is given, so ICU's
    // transitional mapping applies. If opening fails the pointer is null, and every IDN host then
    // fails in toAscii.
    static const UIDNA* const instance = [] {
        UErrorCode error = U_ZERO_ERROR;
        return uidna_openUTS46(UIDNA_CHECK_BIDI, &error);
    }();
    return instance;
}

bool toAscii(std::string_view name, std::string& out)
{
    const UIDNA* converter = idna();
    if (!converter)
        return false;
    // The buffer size is a first guess.
    std::string buffer(name.size() * 4 + 64, '\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
        UErrorCode error = U_ZERO_ERROR;
        UIDNAInfo info = UIDNA_INFO_INITIALIZER;
        const int32_t length = uidna_nameToASCII_UTF8(converter, name.data(), toInt(name.size()), buffer.data(),
                                                      toInt(buffer.size()), &info, &error);
        // On overflow ICU reports the length it needs, so the second attempt fits; another
        // overflow ends in failure.
        if (error == U_BUFFER_OVERFLOW_ERROR) {
            buffer.assign(static_cast<std::size_t>(length) + 1, '\0');
            continue;
        }
        // As on the web: hyphens anywhere and any label length are fine.
        const uint32_t ignored = UIDNA_ERROR_HYPHEN_3_4 | UIDNA_ERROR_LEADING_HYPHEN | UIDNA_ERROR_TRAILING_HYPHEN |
                                 UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
                                 UIDNA_ERROR_DOMAIN_NAME_TOO_LONG;
        // Any error outside the ignored set, such as a failed bidi check, fails the host.
        if (U_FAILURE(error) || (info.errors & ~ignored) != 0)
            return false;
        // length excludes the terminating zero, so out holds just the name.
        out.assign(buffer.data(), static_cast<std::size_t>(length));
        return true;
    }
    return false;
}

// A name with non-ASCII characters (UTF-8) to punycode, then checked as an
// ASCII host.
bool idnHost(std::string_view name, std::string& out)
{
    const std::size_t start = out.size();
    std::string escaped;
    bool nonAscii = false;
    // ASCII in the name is lowered and escape-checked before ICU sees it; the result of this pass
    // is ignored and the ICU step decides.
    simpleHost(name, escaped, nonAscii);
    std::string ascii;
    if (!toAscii(escaped, ascii)) {
        // On failure the original name, not the partly processed one, is written as invalid text.
        appendInvalidText(name, out);
        return false;
    }
    // The ASCII result goes through the host table again, so characters that mapping produced but
    // a host may not hold still fail.
    const bool success = simpleHost(ascii, out, nonAscii);
    // Output that is still not ASCII is replaced by the escaped converted name.
    if (nonAscii) {
        out.resize(start);
        appendInvalidText(ascii, out);
        return false;
    }
    return success;
}

bool complexHost(std::string_view host, bool escapes, std::string& out)
{
    // Handles hosts with escapes or non-ASCII bytes. With escapes, decoding comes first, and a
    // host that decodes to pure ASCII is finished there: "%41.com" gives "a.com". Otherwise the
    // decoded or raw bytes must be valid UTF-8 before IDN, and escape errors still fail the host
    // afterwards.
    const std::size_t start = out.size();
    bool escapesValid = true;
    std::string source;
    if (escapes) {
        bool nonAscii = false;
        escapesValid = simpleHost(host, out, nonAscii);
        if (!nonAscii)
            return escapesValid;
        // The decoded bytes become the IDN input, and out is rewound so they are not written
        // twice.
        source = out.substr(start);
    } else {
        source.assign(host);
    }
    out.resize(start);
    if (!validUtf8(source)) {
        appendInvalidText(source, out);
        return false;
    }
    return idnHost(source, out) && escapesValid;
}

// --- IP addresses ---

enum class Family { Neutral, Broken, IPv4, IPv6 };

bool ipv4Char(char c)
{
    // Hex digits and 'x' pass so that parts like "0x1F" survive the split; digits are checked per
    // base later.
    return isHex(c) || c == 'x' || c == 'X';
}

// Up to four dot-separated parts, each of number characters; a final dot
// is allowed.
bool ipv4Pieces(std::string_view h, std::array<std::string_view, 4>& parts, int& count)
{
    if (h.empty())
        return false;
    count = 0;
    std::size_t partBegin = 0;
    for (std::size_t i = 0;; ++i) {
        if (i >= h.size() || h[i] == '.') {
            const std::size_t len = i - partBegin;
            parts[static_cast<std::size_t>(count)] = h.substr(partBegin, len);
            ++count;
            partBegin = i + 1;
            // An empty part fails unless it is the last one after a dot, so "1..2" and ".1" are
            // not numbers but "1.2." is.
            if (len == 0 && (i < h.size() || count == 1))
                return false;
            if (i >= h.size())
                break;
            // After four parts only a final trailing dot may remain; "1.2.3.4.5" is not a number.
            if (count == 4) {
                if (h[i] == '.' && i + 1 == h.size())
                    break;
                return false;
            }
        } else if (!ipv4Char(h[i])) {
            return false;
        }
    }
    // A trailing dot leaves an empty last part, which is dropped.
    if (parts[static_cast<std::size_t>(count - 1)].empty())
        --count;
    return true;
}

Family ipv4Number(std::string_view part, uint32_t& value)
{
    // A "0x" prefix reads hex, a leading "0" reads octal, anything else decimal. Neutral means the
    // part is no number, so the host is a name. Broken means it looks numeric but cannot be an
    // address.
    int base = 10;
    std::size_t prefix = 0;
    if (part[0] == '0' && part.size() > 1) {
        if (part[1] == 'x' || part[1] == 'X') {
            base = 16;
            prefix = 2;
        } else {
            base = 8;
            prefix = 1;
        }
    }
    // Extra leading zeros are skipped, so "0x00ff" and "00377" both read 255.
    while (prefix < part.size() && part[prefix] == '0')
        ++prefix;
    uint64_t number = 0;
    bool overflow = false;
    bool brokenOctal = false;
    for (std::size_t i = prefix; i < part.size(); ++i) {
        const char c = part[i];
        int digit = -1;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (base == 16 && isHex(c))
            digit = hexValue(c);
        if (digit < 0 || digit >= base) {
            // "09": all digits, but not octal ones.
            if (c >= '0' && c <= '9') {
                brokenOctal = true;
                continue;
            }
            // A letter that is no digit of the base, e.g. 'g', or 'a' in decimal, makes the part a
            // name.
            return Family::Neutral;
        }
        number = number * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
        // Past 32 bits the part is broken, and the flag holds that for the remaining digits.
        if (number > 0xFFFFFFFFull)
            overflow = true;
    }
    if (brokenOctal || overflow)
        return Family::Broken;
    value = static_cast<uint32_t>(number);
    return Family::IPv4;
}

Family parseIPv4(std::string_view h, std::array<unsigned char, 4>& address, int* partsSeen = nullptr)
{
    std::array<std::string_view, 4> parts;
    int count = 0;
    if (!ipv4Pieces(h, parts, count))
        return Family::Neutral;
    std::array<uint32_t, 4> values{};
    bool broken = false;
    for (int i = 0; i < count; ++i) {
        const Family f = ipv4Number(parts[static_cast<std::size_t>(i)], values[static_cast<std::size_t>(i)]);
        if (f == Family::Broken)
            broken = true;
        else if (f != Family::IPv4)
            return f;
    }
    if (broken)
        return Family::Broken;
    for (int i = 0; i < count - 1; ++i) {
        if (values[static_cast<std::size_t>(i)] > 0xFF)
            return Family::Broken;
        address[static_cast<std::size_t>(i)] = static_cast<unsigned char>(values[static_cast<std::size_t>(i)]);
    }
    uint64_t last = values[static_cast<std::size_t>(count - 1)];
    // Writes the last value into bytes count - 1 to 3 from the low end; anything left over did not
    // fit.
    for (int i = 3; i >= count - 1; --i) {
        address[static_cast<std::size_t>(i)] = static_cast<unsigned char>(last & 0xFF);
        last >>= 8;
    }
    if (last != 0)
        return Family::Broken;
    if (partsSeen)
        *partsSeen = count;
    return Family::IPv4;
}

bool parseIPv6(std::string_view h, std::array<unsigned char, 16>& address)
{
    // Reads "[...]" as IPv6: up to eight groups of one to four hex digits, at most one "::", and
    // an optional dotted IPv4 tail with exactly four parts. Returns false for anything else,
    // leaving the host to be judged as a name.
    if (h.size() < 2 || h.front() != '[' || h.back() != ']')
        return false;
    const std::string_view in = h.substr(1, h.size() - 2);
    if (in.empty())
        return false;
    std::array<std::string_view, 8> hex;
    int hexCount = 0;
    int contraction = -1;
    std::string_view ipv4;
    std::size_t partBegin = 0;
    for (std::size_t i = 0;; ++i) {
        const bool colon = i < in.size() && in[i] == ':';
        const bool doubleColon = colon && i + 1 < in.size() && in[i + 1] == ':';
        if (colon || i == in.size()) {
            const std::size_t len = i - partBegin;
            if (len > 4)
                return false;
            // An empty group is allowed only as a "::" that opens the address, or as the end right
            // after a "::". So "[1::]" passes and "[1:]" fails.
            if (len == 0 && !((doubleColon && i == 0) || (i == in.size() && contraction == hexCount)))
                return false;
            if (len > 0) {
                if (hexCount >= 8)
                    return false;
                hex[static_cast<std::size_t>(hexCount++)] = in.substr(partBegin, len);
            }
        }
        if (i == in.size())
            break;
        if (doubleColon) {
            if (contraction != -1)
                return false;
            contraction = hexCount;
            // i skips the second colon, and partBegin is then set past it below.
            ++i;
        }
        if (colon) {
            partBegin = i + 1;
        } else if (!isHex(in[i])) {
            if (in[i] == '.' || in[i] == 'x' || in[i] == 'X') {
                ipv4 = in.substr(partBegin);
                break;
            }
            return false;
        }
    }
    int bytesWithout = hexCount * 2 + (ipv4.empty() ? 0 : 4);
    int contractionBytes = 0;
    // "::" stands for at least one zero group, and the total must come to exactly 16 bytes;
    // "[::1]" has 2 bytes written and 14 contracted.
    if (contraction != -1)
        contractionBytes = std::max(16 - bytesWithout, 2);
    if (bytesWithout + contractionBytes != 16)
        return false;
    std::size_t at = 0;
    // Runs one step past the last group so that a contraction at the end is filled as well.
    for (int i = 0; i <= hexCount; ++i) {
        if (i == contraction) {
            for (int k = 0; k < contractionBytes; ++k)
                address[at++] = 0;
        }
        if (i == hexCount)
            break;
        unsigned value = 0;
        for (const char c : hex[static_cast<std::size_t>(i)])
            value = value * 16 + static_cast<unsigned>(hexValue(c));
        address[at++] = static_cast<unsigned char>(value >> 8);
        address[at++] = static_cast<unsigned char>(value & 0xFF);
    }
    if (!ipv4.empty()) {
        std::array<unsigned char, 4> v4{};
        int parts = 0;
        if (parseIPv4(ipv4, v4, &parts) != Family::IPv4 || parts != 4)
            return false;
        for (const unsigned char b : v4)
            address[at++] = b;
    }
    return true;
}

void writeIPv6(const std::array<unsigned char, 16>& a, std::string& out)
{
    // The longest run of two or more zero groups, the first on a tie.
    int bestBegin = -1;
    int bestLen = 0;
    // Runs are counted in bytes, two per group. len > 2 needs at least two zero groups, and the
    // strict > keeps the first of equal runs. A single zero group is written "0".
    for (int i = 0; i < 16;) {
        int len = 0;
        while (i + len < 16 && a[static_cast<std::size_t>(i + len)] == 0 && a[static_cast<std::size_t>(i + len + 1)] == 0)
            len += 2;
        if (len > 2 && len > bestLen) {
            bestBegin = i;
            bestLen = len;
        }
        i += len > 0 ? len : 2;
    }
    static const char hex[] = "0123456789abcdef";
    out += '[';
    for (int i = 0; i <= 14;) {
        if (i == bestBegin) {
            // A run at the start needs two colons; elsewhere the group before it has already
            // written one. "[1::]" and "[::1]" come out unchanged.
            if (i == 0)
                out += ':';
            out += ':';
            i += bestLen;
            continue;
        }
        const unsigned value = static_cast<unsigned>(a[static_cast<std::size_t>(i)] << 8) | a[static_cast<std::size_t>(i + 1)];
        i += 2;
        bool started = false;
        // A group's leading zeros are dropped, but at least one digit is kept.
        for (int shift = 12; shift >= 0; shift -= 4) {
            const unsigned digit = (value >> shift) & 15;
            if (digit || started || shift == 0) {
                out += hex[digit];
                started = true;
            }
        }
        if (i < 16)
            out += ':';
    }
    out += ']';
}

// The host written at out[begin..] as an IP address if it is one.
Family canonIp(std::string& out, std::size_t begin)
{
    // A copy of the written host, since out is rewritten in place.
    const std::string host = out.substr(begin);
    std::array<unsigned char, 4> v4{};
    const Family f = parseIPv4(host, v4);
    if (f == Family::IPv4) {
        out.resize(begin);
        for (int i = 0; i < 4; ++i) {
            if (i)
                out += '.';
            out += std::to_string(v4[static_cast<std::size_t>(i)]);
        }
        return f;
    }
    // An IPv4-like host that is broken is not tried as IPv6; it just fails.
    if (f == Family::Broken)
        return f;
    std::array<unsigned char, 16> v6{};
    if (parseIPv6(host, v6)) {
        out.resize(begin);
        writeIPv6(v6, out);
        return Family::IPv6;
    }
    // Brackets and colons outside a valid IPv6 address make the host not valid.
    for (const char c : host) {
        if (c == '[' || c == ']' || c == ':')
            return Family::Broken;
    }
    return Family::Neutral;
}

} // namespace

bool canonHost(std::string_view s, UrlRange host, std::string& out, UrlRange& outHost)
{
    // An empty or absent host writes nothing and counts as valid here, so the caller decides
    // whether a host is required.
    if (host.len <= 0) {
        outHost = UrlRange{};
        return true;
    }
    const std::string_view text = s.substr(static_cast<std::size_t>(host.begin), static_cast<std::size_t>(host.len));
    bool nonAscii = false;
    bool escapes = false;
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80)
            nonAscii = true;
        else if (c == '%')
            escapes = true;
    }
    const std::size_t begin = out.size();
    // Plain ASCII without '%' takes the table path; escapes or non-ASCII go through complexHost.
    bool success = nonAscii || escapes ? complexHost(text, escapes, out) : simpleHost(text, out, nonAscii);
    // The IP check runs only on a host that has passed so far.
    if (success)
        success = canonIp(out, begin) != Family::Broken;
    // The range covers what was written even when the host failed, so href still shows it.
    outHost = UrlRange{toInt(begin), toInt(out.size() - begin)};
    return success;
}

} // namespace lt::urlsyntax
