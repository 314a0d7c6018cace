// Writing each part of a URL in its canonical form, with the escape sets
// the engine uses for each (measured on it: they are not the URL
// Standard's in every place).
#include "html/UrlSyntax.h"

#include <array>

namespace lt::urlsyntax {

namespace {

// Narrows an output size to the int offsets that UrlRange holds.
int toInt(std::size_t n)
{
    return static_cast<int>(n);
}

bool isHex(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

int hexValue(char c)
{
    // Only meaningful after isHex has accepted c; OR-ing with 0x20 lowers 'A' to 'F', so both
    // cases map to 10 to 15.
    if (c <= '9')
        return c - '0';
    return (c | 0x20) - 'a' + 10;
}

// "%XX" at s[i]: its byte, i moved to the last hex digit.
bool decodeEscaped(std::string_view s, std::size_t& i, std::size_t end, unsigned char& value)
{
    // The '%' and both hex digits must lie before end. On failure i stays on the '%', so the
    // caller treats that '%' on its own.
    if (i + 3 > end || !isHex(s[i + 1]) || !isHex(s[i + 2]))
        return false;
    value = static_cast<unsigned char>(hexValue(s[i + 1]) * 16 + hexValue(s[i + 2]));
    // i lands on the second hex digit, and the caller's loop increment then steps past the whole
    // escape.
    i += 2;
    return true;
}

// Characters written as they are in a query; the others are escaped.
constexpr bool queryChar(unsigned char c)
{
    // Space, controls, DEL and every byte of 0x80 and above fail this test, as do the two quotes
    // and the angle brackets; e.g. "a b'" is written "a%20b%27".
    return c > 0x20 && c < 0x7F && c != '"' && c != '#' && c != '\'' && c != '<' && c != '>';
}

// In a user name or a password.
constexpr bool userInfoChar(unsigned char c)
{
    // '%' counts as allowed, so an escape already in a user name is copied as it is and not turned
    // into "%25".
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '!' || c == '$' ||
           c == '&' || c == '(' || c == ')' || c == '*' || c == '+' || c == ',' || c == '-' || c == '.' ||
           c == '_' || c == '~' || c == '%';
}

constexpr bool refEscaped(unsigned char c)
{
    // A fragment escapes only controls, space, the double quote, angle brackets, backtick and DEL;
    // '#' and other punctuation are kept.
    return c <= 0x20 || c == '"' || c == '<' || c == '>' || c == '`' || c == 0x7F;
}

// How a path writes each ASCII character.
enum PathRule : unsigned char { Pass, Escape, Unescape, Dot };

// Built at compile time in layers, each overriding the one before. All printable ASCII passes, and
// controls and space are escaped. The listed punctuation is then escaped. Letters, digits, '-',
// '_' and '~' get Unescape, so their escapes are decoded. '.' gets Dot for segment handling, and
// DEL is escaped.
constexpr std::array<unsigned char, 128> pathRules()
{
    std::array<unsigned char, 128> rules{};
    for (int c = 0; c < 0x21; ++c)
        rules[static_cast<std::size_t>(c)] = Escape;
    for (int c = 0x21; c < 0x7F; ++c)
        rules[static_cast<std::size_t>(c)] = Pass;
    // '%' is marked Escape so that it reaches the escape-decoding branch instead of being copied.
    for (const char c : std::string_view("\"#%<>?\\^`{|}"))
        rules[static_cast<unsigned char>(c)] = Escape;
    // An escaped unreserved character is written plainly.
    for (int c = 0; c < 128; ++c) {
        const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (alnum || c == '-' || c == '_' || c == '~')
            rules[static_cast<std::size_t>(c)] = Unescape;
    }
    rules['.'] = Dot;
    rules[0x7F] = Escape;
    return rules;
}

constexpr std::array<unsigned char, 128> kPathRules = pathRules();

// "." or "%2e" at s[i]: its length, or 0.
std::size_t dotLength(std::string_view s, std::size_t i, std::size_t end)
{
    // Either hex case is accepted ("%2E" as well), but the escape must be exactly "%2e"; a plain
    // "." has length 1.
    if (i >= end)
        return 0;
    if (s[i] == '.')
        return 1;
    if (s[i] == '%' && i + 3 <= end && s[i + 1] == '2' && (s[i + 2] == 'e' || s[i + 2] == 'E'))
        return 3;
    return 0;
}

enum class DotKind { Name, Current, Up };

// Decides what a dot at the start of a segment begins. Nothing or a slash right after makes it
// ".". A second dot in either form, followed by the end or a slash, makes it "..". Anything else
// makes it a name like ".git". consumed counts what after the first dot the segment swallows: for
// "../" it is 2.
DotKind classifyAfterDot(std::string_view s, std::size_t afterDot, std::size_t end, std::size_t& consumed)
{
    if (afterDot == end) {
        consumed = 0;
        return DotKind::Current;
    }
    if (isSlash(s[afterDot])) {
        consumed = 1;
        return DotKind::Current;
    }
    const std::size_t second = dotLength(s, afterDot, end);
    if (second > 0) {
        const std::size_t after = afterDot + second;
        if (after == end) {
            consumed = second;
            return DotKind::Up;
        }
        if (isSlash(s[after])) {
            consumed = second + 1;
            return DotKind::Up;
        }
    }
    consumed = 0;
    return DotKind::Name;
}

// Drops the last segment of the written path. out ends in '/' and is cut back to just after the
// slash before it, e.g. "/a/b/" becomes "/a/". At the path's first slash nothing is removed, so
// ".." never climbs above the root: "/../x" gives "/x".
void backUpToPreviousSlash(std::size_t pathBegin, std::string& out)
{
    std::size_t i = out.size() - 1;
    if (i == pathBegin)
        return;
    do {
        --i;
    } while (out[i] != '/' && i > pathBegin);
    out.resize(i + 1);
}

// After a decoded escape within two characters of a "%" that began no
// escape: if the two now read as an escape ("%%30%30" -> "%00"), that "%"
// is written "%25", so the result reads back as it was meant.
void checkNestedEscapes(std::string_view s, std::size_t next, std::size_t end, std::size_t invalidPercent,
                        std::string& out)
{
    const std::size_t length = out.size();
    const char lastDecoded = out[length - 1];
    // appendNext means only one decoded character follows the stray '%'. The next raw character is
    // then borrowed to test the pair. For "%%341", "%4" plus '1' reads "%41", which gives "%254"
    // here and "%2541" once the loop writes the '1'.
    const bool appendNext = invalidPercent == length - 2;
    if (appendNext) {
        // A missing or non-ASCII next byte cannot complete a hex escape, so nothing changes.
        if (next == end || static_cast<unsigned char>(s[next]) >= 0x80)
            return;
        out += s[next];
    }
    std::size_t begin = invalidPercent;
    unsigned char value = 0;
    // When the three characters at the stray '%' form an escape, the '%' becomes "%25" and the
    // characters after it move right by two. For "%%30%30", "%00" is written and leaves here as
    // "%2500".
    if (decodeEscaped(out, begin, out.size(), value)) {
        if (!appendNext)
            out += out[invalidPercent + 1];
        out[invalidPercent + 1] = '2';
        out[invalidPercent + 2] = '5';
        out += lastDecoded;
    } else if (appendNext) {
        // The borrowed character is taken back off; the main loop writes it on its own turn.
        out.resize(length);
    }
}

// Used for ASCII text and for encoder output. Each byte of 0x80 and above is escaped on its own,
// without being read as UTF-8.
void appendRawQuery(std::string_view bytes, std::string& out)
{
    for (const char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x80 && queryChar(u))
            out += c;
        else
            appendEscaped(u, out);
    }
}

void writeDefaultPath(const UrlRanges& parts, bool haveAuthority, std::string_view s, std::string& out,
                      UrlRanges& outRanges, bool& success)
{
    if (parts.path.present())
        success &= canonPath(s, parts.path, out, outRanges.path);
    else if (haveAuthority || parts.query.present() || parts.ref.present()) {
        outRanges.path = UrlRange{toInt(out.size()), 1};
        out += '/';
    } else {
        outRanges.path = UrlRange{};
    }
}

} // namespace

// Compares after lowering ASCII letters, so "HTTP" matches. The kind says which authority parts
// get written: HostPortUser for http, https, ws, wss and ftp, Host for the engine's own schemes
// (no user info or port), and File for file. kind may be null; it is left untouched when false is
// returned.
bool standardScheme(std::string_view scheme, SchemeKind* kind)
{
    std::string lower;
    for (const char c : scheme)
        lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    SchemeKind k = SchemeKind::HostPortUser;
    if (lower == "file")
        k = SchemeKind::File;
    else if (lower == "chrome" || lower == "chrome-extension" || lower == "chrome-untrusted" ||
             lower == "chrome-error" || lower == "devtools")
        k = SchemeKind::Host;
    else if (lower != "http" && lower != "https" && lower != "ws" && lower != "wss" && lower != "ftp")
        return false;
    if (kind)
        *kind = k;
    return true;
}

int defaultPort(std::string_view scheme)
{
    // Expects an already lowered scheme; file and every scheme not listed get kNoPort.
    if (scheme == "http" || scheme == "ws")
        return 80;
    if (scheme == "https" || scheme == "wss")
        return 443;
    if (scheme == "ftp")
        return 21;
    return kNoPort;
}

void appendEscaped(unsigned char c, std::string& out)
{
    // Uppercase hex digits, e.g. 0x7F is written "%7F".
    static const char hex[] = "0123456789ABCDEF";
    out += '%';
    out += hex[c >> 4];
    out += hex[c & 15];
}

// Writes the UTF-8 sequence at s[i] as %XX escapes and moves i to its last byte, so the caller's
// loop steps past it; "é" (C3 A9) becomes "%C3%A9". An ASCII byte is escaped alone. Returns false
// for a bad lead byte, a cut-off or broken sequence, an overlong form, a surrogate or a value
// above U+10FFFF.
bool appendUtf8Escaped(std::string_view s, std::size_t& i, std::string& out)
{
    const auto lead = static_cast<unsigned char>(s[i]);
    std::size_t length = 0;
    char32_t cp = 0;
    if (lead < 0x80) {
        appendEscaped(lead, out);
        return true;
    }
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        cp = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        cp = lead & 0x07;
    }
    // Lead bytes C0, C1 and F5 and up leave length at 0, so they fail here.
    bool ok = length > 0 && i + length <= s.size();
    for (std::size_t k = 1; ok && k < length; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        ok = (b & 0xC0) == 0x80;
        cp = (cp << 6) | (b & 0x3F);
    }
    // Overlong three- and four-byte forms, surrogates and values past U+10FFFF are caught on the
    // decoded code point.
    ok = ok && !(length == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) &&
         !(length == 4 && (cp < 0x10000 || cp > 0x10FFFF));
    if (!ok) {
        // Only the bad byte is taken; U+FFFD stands for it.
        for (const char c : std::string_view("\xEF\xBF\xBD"))
            appendEscaped(static_cast<unsigned char>(c), out);
        return false;
    }
    for (std::size_t k = 0; k < length; ++k)
        appendEscaped(static_cast<unsigned char>(s[i + k]), out);
    i += length - 1;
    return true;
}

// Writes text that failed canonicalization so that it still reads in href. Space, controls and DEL
// are escaped, non-ASCII is written as escaped UTF-8, and other ASCII is copied as given.
void appendInvalidText(std::string_view s, std::string& out)
{
    for (std::size_t i = 0; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c >= 0x80)
            appendUtf8Escaped(s, i, out);
        else if (c <= ' ' || c == 0x7F)
            appendEscaped(c, out);
        else
            out += static_cast<char>(c);
    }
}

bool canonScheme(std::string_view s, UrlRange scheme, std::string& out, UrlRange& outScheme)
{
    // With no scheme only ":" is written, with an empty range before it, and the URL is not valid.
    if (scheme.len <= 0) {
        outScheme = UrlRange{toInt(out.size()), 0};
        out += ':';
        return false;
    }
    // The scheme range covers the lowered letters without the ':' that follows.
    outScheme.begin = toInt(out.size());
    bool success = true;
    const auto end = static_cast<std::size_t>(scheme.end());
    for (auto i = static_cast<std::size_t>(scheme.begin); i < end; ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        const bool other = (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
        // Digits, '+', '-' and '.' are allowed only after the first character, so "1http" fails
        // while "svn+ssh" passes.
        if (letter || (other && i != static_cast<std::size_t>(scheme.begin))) {
            out += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
        } else if (c == '%') {
            // A '%' is copied unescaped but still fails the scheme.
            success = false;
            out += '%';
        } else {
            // Any other byte fails the scheme and is escaped, as a UTF-8 sequence where it is
            // non-ASCII.
            success = false;
            appendUtf8Escaped(s, i, out);
        }
    }
    outScheme.len = toInt(out.size()) - outScheme.begin;
    out += ':';
    return success;
}

void canonUserInfo(std::string_view s, UrlRange user, UrlRange password, std::string& out, UrlRanges& outRanges)
{
    // Nothing is written, not even "@", when both parts are empty.
    if (user.len <= 0 && password.len <= 0) {
        outRanges.username = outRanges.password = UrlRange{};
        return;
    }
    const auto write = [&](UrlRange p) {
        for (auto i = static_cast<std::size_t>(p.begin); i < static_cast<std::size_t>(p.end()); ++i) {
            const auto c = static_cast<unsigned char>(s[i]);
            if (c >= 0x80)
                appendUtf8Escaped(s, i, out);
            else if (userInfoChar(c))
                out += static_cast<char>(c);
            else
                appendEscaped(c, out);
        }
    };
    // The username range is set whenever something is written, even if it is empty: ":pw@" gives a
    // zero-length username.
    outRanges.username.begin = toInt(out.size());
    if (user.len > 0)
        write(user);
    outRanges.username.len = toInt(out.size()) - outRanges.username.begin;
    // An empty password drops its ':', so "user:@" becomes "user@".
    if (password.len > 0) {
        out += ':';
        outRanges.password.begin = toInt(out.size());
        write(password);
        outRanges.password.len = toInt(out.size()) - outRanges.password.begin;
    } else {
        outRanges.password = UrlRange{};
    }
    out += '@';
}

bool canonPort(std::string_view s, UrlRange port, int defaultPortNumber, std::string& out, UrlRange& outPort)
{
    const int number = portNumber(s, port);
    if (number == kNoPort || number == defaultPortNumber) {
        outPort = UrlRange{};
        return true;
    }
    out += ':';
    outPort.begin = toInt(out.size());
    // When portNumber gives kBadPort, the port text is copied through appendInvalidText and the
    // URL is not valid.
    if (number == kBadPort) {
        // Written as given, so the fault shows.
        appendInvalidText(s.substr(static_cast<std::size_t>(port.begin), static_cast<std::size_t>(port.len)), out);
        outPort.len = toInt(out.size()) - outPort.begin;
        return false;
    }
    out += std::to_string(number);
    outPort.len = toInt(out.size()) - outPort.begin;
    return true;
}

// Copies the path one character at a time and resolves "." and ".." segments along the way, not
// afterwards. A dot counts as a segment only when out's last character is a '/' inside this path.
// pathBegin marks the path's first character in out and limits how far ".." may cut.
// invalidPercent holds the output position of the last '%' that began no escape, for
// checkNestedEscapes.
bool canonPathAfter(std::string_view s, UrlRange path, std::size_t pathBegin, std::string& out)
{
    if (path.len <= 0)
        return true;
    const auto end = static_cast<std::size_t>(path.end());
    std::size_t invalidPercent = std::string::npos;
    bool success = true;
    for (auto i = static_cast<std::size_t>(path.begin); i < end; ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        const unsigned char rule = c < 0x80 ? kPathRules[c] : static_cast<unsigned char>(Escape);
        // Unescape characters are plain here; only their escaped forms need decoding further down.
        if (rule == Pass || rule == Unescape) {
            out += static_cast<char>(c);
            continue;
        }
        if (const std::size_t dot = dotLength(s, i, end); dot > 0) {
            // Example: "/a/b/../c" reaches ".." with out at "/a/b/". The segment is cut to "/a/"
            // and i skips "../", so "c" follows.
            if (out.size() > pathBegin && out.back() == '/') {
                std::size_t consumed = 0;
                switch (classifyAfterDot(s, i + dot, end, consumed)) {
                case DotKind::Name:
                    out += '.';
                    i += dot - 1;
                    break;
                case DotKind::Current:
                    // "/./" and a trailing "/." vanish: out already ends in the slash, and the dot
                    // and its slash are skipped.
                    i += dot + consumed - 1;
                    break;
                case DotKind::Up:
                    backUpToPreviousSlash(pathBegin, out);
                    // A stray '%' cut off along with the segment can no longer pair with text
                    // decoded later.
                    if (invalidPercent != std::string::npos && invalidPercent >= out.size())
                        invalidPercent = std::string::npos;
                    i += dot + consumed - 1;
                    break;
                }
            } else {
                // A dot inside a name, "%2e" included, is written as a plain '.'.
                out += '.';
                i += dot - 1;
            }
        } else if (c == '\\') {
            // A backslash acts as a separator and is written as '/'.
            out += '/';
        } else if (c == '%') {
            unsigned char value = 0;
            if (decodeEscaped(s, i, end, value)) {
                // Only unreserved characters are decoded, so "%41" becomes "A" while "%2F" stays
                // an escape.
                if (value < 0x80 && kPathRules[value] == Unescape) {
                    out += static_cast<char>(value);
                    // A decoded character within three places of a stray '%' might form a new
                    // escape with it.
                    if (invalidPercent != std::string::npos && invalidPercent + 3 >= out.size())
                        checkNestedEscapes(s, i + 1, end, invalidPercent, out);
                } else {
                    // Kept as written, hex case and all.
                    out += '%';
                    // s[i - 1] and s[i] are the two hex digits, because decodeEscaped moved i onto
                    // the last one; "%2f" stays lowercase.
                    out += s[i - 1];
                    out += s[i];
                }
            } else {
                // A '%' without two hex digits after it is copied as it is, and its output
                // position is remembered.
                invalidPercent = out.size();
                out += '%';
            }
        } else if (c >= 0x80) {
            appendEscaped(c, out);
        } else {
            appendEscaped(c, out);
        }
    }
    return success;
}

bool canonPath(std::string_view s, UrlRange path, std::string& out, UrlRange& outPath)
{
    // outPath.begin doubles as the limit for "..", so the leading slash is never removed.
    outPath.begin = toInt(out.size());
    bool success = true;
    if (path.len > 0) {
        // A leading '/' is added when the input lacks one, so "a" is written "/a"; an empty path
        // is written "/".
        if (!isSlash(s[static_cast<std::size_t>(path.begin)]))
            out += '/';
        success = canonPathAfter(s, path, static_cast<std::size_t>(outPath.begin), out);
    } else {
        out += '/';
    }
    outPath.len = toInt(out.size()) - outPath.begin;
    return success;
}

// Writes "?" and the query whenever a query is present, even an empty one. All-ASCII text is only
// escaped. Non-ASCII text goes through the document's encoder when one is given, and the encoded
// bytes are then escaped. Without an encoder the text is escaped as UTF-8, with U+FFFD for broken
// sequences.
void canonQuery(std::string_view s, UrlRange query, const QueryEncoder* encoder, std::string& out, UrlRange& outQuery)
{
    if (!query.present()) {
        outQuery = UrlRange{};
        return;
    }
    out += '?';
    outQuery.begin = toInt(out.size());
    const std::string_view text = s.substr(static_cast<std::size_t>(query.begin), static_cast<std::size_t>(query.len));
    bool ascii = true;
    for (const char c : text)
        ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (ascii) {
        appendRawQuery(text, out);
    } else if (encoder) {
        std::string bytes;
        encoder->encode(text, bytes);
        appendRawQuery(bytes, out);
    } else {
        for (std::size_t i = 0; i < text.size(); ++i) {
            const auto c = static_cast<unsigned char>(text[i]);
            if (c >= 0x80)
                appendUtf8Escaped(text, i, out);
            else if (queryChar(c))
                out += static_cast<char>(c);
            else
                appendEscaped(c, out);
        }
    }
    outQuery.len = toInt(out.size()) - outQuery.begin;
}

// Writes "#" and the fragment whenever one is present, even an empty one. Non-ASCII is escaped as
// UTF-8 whatever the document's encoding.
void canonRef(std::string_view s, UrlRange ref, std::string& out, UrlRange& outRef)
{
    if (!ref.present()) {
        outRef = UrlRange{};
        return;
    }
    out += '#';
    outRef.begin = toInt(out.size());
    for (auto i = static_cast<std::size_t>(ref.begin); i < static_cast<std::size_t>(ref.end()); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c >= 0x80)
            appendUtf8Escaped(s, i, out);
        else if (refEscaped(c))
            appendEscaped(c, out);
        else
            out += static_cast<char>(c);
    }
    outRef.len = toInt(out.size()) - outRef.begin;
}

// Writes a URL whose scheme has a host: scheme, then "//" and the authority, then path, query and
// fragment. The order matters because each range is an offset into out. With no authority, an
// empty host or a failing part, the URL is still written in full but reported as not valid. kind
// decides whether user info and a port are written.
bool canonStandard(std::string_view s, const UrlRanges& parts, SchemeKind kind, const QueryEncoder* encoder,
                   std::string& out, UrlRanges& outRanges)
{
    outRanges = UrlRanges{};
    bool success = canonScheme(s, parts.scheme, out, outRanges.scheme);
    // An authority exists when any of its parts was found; a host that is present but empty does
    // not count on its own.
    const bool haveAuthority =
        parts.username.present() || parts.password.present() || parts.host.nonEmpty() || parts.port.present();
    if (haveAuthority) {
        if (parts.scheme.present())
            out += "//";
        if (kind == SchemeKind::HostPortUser)
            canonUserInfo(s, parts.username, parts.password, out, outRanges);
        success &= canonHost(s, parts.host, out, outRanges.host);
        if (!parts.host.nonEmpty())
            success = false;
        if (kind == SchemeKind::HostPortUser) {
            const std::string_view scheme(out.data() + outRanges.scheme.begin,
                                          static_cast<std::size_t>(outRanges.scheme.len));
            success &= canonPort(s, parts.port, defaultPort(scheme), out, outRanges.port);
        }
    } else {
        // A standard URL without any authority part is never valid.
        success = false;
    }
    writeDefaultPath(parts, haveAuthority, s, out, outRanges, success);
    canonQuery(s, parts.query, encoder, out, outRanges.query);
    canonRef(s, parts.ref, out, outRanges.ref);
    return success;
}

bool canonFile(std::string_view s, const UrlRanges& parts, const QueryEncoder* encoder, std::string& out,
               UrlRanges& outRanges)
{
    outRanges = UrlRanges{};
    // The scheme range is the four letters of "file", whatever case the input had.
    outRanges.scheme = UrlRange{toInt(out.size()), 4};
    out += "file://";
    bool success = true;
    // An empty host is kept as present with length 0. There is no user info or port, and a missing
    // host is no failure.
    if (parts.host.nonEmpty())
        success = canonHost(s, parts.host, out, outRanges.host);
    else
        outRanges.host = UrlRange{toInt(out.size()), 0};
    success &= canonPath(s, parts.path.present() ? parts.path : UrlRange{0, 0}, out, outRanges.path);
    canonQuery(s, parts.query, encoder, out, outRanges.query);
    canonRef(s, parts.ref, out, outRanges.ref);
    return success;
}

bool canonMailto(std::string_view s, const UrlRanges& parts, std::string& out, UrlRanges& outRanges)
{
    outRanges = UrlRanges{};
    // Writes "mailto:" and the path as given, except that controls, space, non-ASCII, the double
    // quote, angle brackets and backtick are escaped. A fragment is never written, and only broken
    // UTF-8 in the path fails the URL.
    outRanges.scheme = UrlRange{toInt(out.size()), 6};
    out += "mailto:";
    bool success = true;
    if (parts.path.present()) {
        outRanges.path.begin = toInt(out.size());
        // What a mail program could take for a command is escaped.
        for (auto i = static_cast<std::size_t>(parts.path.begin); i < static_cast<std::size_t>(parts.path.end());
             ++i) {
            const auto c = static_cast<unsigned char>(s[i]);
            if (c < 0x21 || c > 0x7E || c == '"' || c == '<' || c == '>' || c == '`')
                success &= appendUtf8Escaped(s, i, out);
            else
                out += static_cast<char>(c);
        }
        outRanges.path.len = toInt(out.size()) - outRanges.path.begin;
    }
    // The query is escaped as UTF-8, without the document's encoder.
    canonQuery(s, parts.query, nullptr, out, outRanges.query);
    return success;
}

bool canonPathUrl(std::string_view s, const UrlRanges& parts, std::string& out, UrlRanges& outRanges)
{
    outRanges = UrlRanges{};
    // Serves a URL whose scheme has no host. Only the scheme can make it invalid, and everything
    // after the scheme is kept nearly as written.
    const bool success = canonScheme(s, parts.scheme, out, outRanges.scheme);
    if (parts.path.present()) {
        outRanges.path.begin = toInt(out.size());
        // Only controls and what is not ASCII are escaped, so a script
        // stays readable.
        for (auto i = static_cast<std::size_t>(parts.path.begin); i < static_cast<std::size_t>(parts.path.end());
             ++i) {
            const auto c = static_cast<unsigned char>(s[i]);
            // Bytes below 0x20, DEL and non-ASCII are escaped; spaces and quotes stay as they are.
            if (c < 0x20 || c > 0x7E)
                appendUtf8Escaped(s, i, out);
            else
                out += static_cast<char>(c);
        }
        outRanges.path.len = toInt(out.size()) - outRanges.path.begin;
    }
    canonQuery(s, parts.query, nullptr, out, outRanges.query);
    canonRef(s, parts.ref, out, outRanges.ref);
    return success;
}

} // namespace lt::urlsyntax
