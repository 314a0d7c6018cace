/*
 * Parses and resolves URLs into canonical text plus the ranges of their parts, using the urlsyntax
 * parse and canon helpers. parse trims the input, drops whitespace and canonicalizes it as an
 * absolute URL with no query encoder. resolve first asks isRelative whether the input is read
 * against the base. resolveRelative then picks among empty input, a "//" input on a file base, a
 * host-relative "//" input and a plain path. Input that is not relative is canonicalized on its
 * own with the page's query encoder. The returned Url carries a validity flag that can be false
 * while its text is still filled.
 */
#include "html/Url.h"
#include "html/UrlSyntax.h"

namespace lt {

using namespace urlsyntax;

namespace {

int toInt(std::size_t n)
{
    return static_cast<int>(n);
}

// Only ASCII upper-case letters are folded, so canonical must be lower-case. For example, "HTTP"
// matches "http".
bool sameScheme(std::string_view canonical, std::string_view s, UrlRange scheme)
{
    if (toInt(canonical.size()) != scheme.len)
        return false;
    for (int i = 0; i < scheme.len; ++i) {
        char c = s[static_cast<std::size_t>(scheme.begin + i)];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + 32);
        if (c != canonical[static_cast<std::size_t>(i)])
            return false;
    }
    return true;
}

// The first character must be a letter, and later ones may also be digits, '+', '-' or '.'. For
// example, "svn+ssh" passes and "1x" fails.
bool validSchemeText(std::string_view s, UrlRange scheme)
{
    for (int i = scheme.begin; i < scheme.end(); ++i) {
        const char c = s[static_cast<std::size_t>(i)];
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        const bool other = (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
        if (!letter && !(other && i != scheme.begin))
            return false;
    }
    return true;
}

bool schemeIs(std::string_view s, UrlRange scheme, std::string_view name)
{
    return sameScheme(name, s, scheme);
}

// An absolute URL's text written canonically.
bool canonicalize(std::string_view s, const QueryEncoder* encoder, std::string& out, UrlRanges& outRanges)
{
    // The order of checks matters: file comes first, then the standard schemes with the kind
    // standardScheme reports, then mailto and filesystem. Anything else is a path URL.
    UrlRange scheme;
    if (!extractScheme(s, toInt(s.size()), scheme))
        return false;
    SchemeKind kind = SchemeKind::HostPortUser;
    if (schemeIs(s, scheme, "file"))
        return canonFile(s, parseFile(s), encoder, out, outRanges);
    const std::string_view name = s.substr(static_cast<std::size_t>(scheme.begin), static_cast<std::size_t>(scheme.len));
    if (standardScheme(name, &kind))
        return canonStandard(s, parseStandard(s), kind, encoder, out, outRanges);
    if (schemeIs(s, scheme, "mailto"))
        return canonMailto(s, parseMailto(s), out, outRanges);
    if (schemeIs(s, scheme, "filesystem")) {
        // "filesystem:" and the URL of the file system's origin.
        out = "filesystem:";
        const std::string_view inner = s.substr(static_cast<std::size_t>(scheme.end() + 1));
        UrlRange innerScheme;
        SchemeKind innerKind = SchemeKind::HostPortUser;
        // The inner URL must use a standard scheme of the host-port-user kind. Otherwise out is
        // cleared and the whole input is read as a path URL.
        if (extractScheme(inner, toInt(inner.size()), innerScheme) &&
            standardScheme(inner.substr(static_cast<std::size_t>(innerScheme.begin),
                                        static_cast<std::size_t>(innerScheme.len)),
                           &innerKind) &&
            innerKind == SchemeKind::HostPortUser) {
            std::string rest;
            UrlRanges restRanges;
            const bool valid = canonStandard(inner, parseStandard(inner), innerKind, encoder, rest, restRanges);
            out += rest;
            outRanges = UrlRanges{};
            // Only the scheme range is kept, and 10 is the length of "filesystem".
            outRanges.scheme = UrlRange{0, 10};
            return valid;
        }
        out.clear();
    }
    return canonPathUrl(s, parsePathUrl(s), out, outRanges);
}

struct Relative {
    bool relative = false;
    UrlRange part;
};

// Whether input is read against the base, and which of it then: "http:x"
// on an http base is the relative "x", "#x" is relative to any base.
bool isRelative(const std::string& base, const UrlRanges& baseRanges, std::string_view s, bool hierarchical,
                Relative& result)
{
    // Returning false means the input cannot be read at all. Returning true with result.relative
    // left false means the input is absolute. Empty input is relative only on a hierarchical base.
    int begin = 0;
    int end = toInt(s.size());
    trim(s, begin, end);
    if (begin >= end) {
        if (!hierarchical)
            return false;
        result = {true, UrlRange{begin, 0}};
        return true;
    }
    UrlRange scheme;
    const bool noScheme = !extractScheme(s, end, scheme) || scheme.len == 0;
    if (noScheme || !validSchemeText(s, scheme)) {
        // Input with no valid scheme is relative on a hierarchical base. On any other base, it is
        // relative only if it starts with '#'.
        if (s[static_cast<std::size_t>(begin)] != '#' && !hierarchical)
            return false;
        result = {true, range(begin, end)};
        return true;
    }
    const std::string_view baseScheme(base.data() + baseRanges.scheme.begin,
                                      static_cast<std::size_t>(std::max(baseRanges.scheme.len, 0)));
    if (!sameScheme(baseScheme, s, scheme) || !hierarchical)
        return true;
    if (schemeIs(s, scheme, "filesystem"))
        return true;
    const int slashes = countSlashes(s, scheme.end() + 1, end);
    if (slashes < 2)
        result = {true, range(scheme.end() + 1, end)};
    return true;
}

// Appends the base's part and records where it now sits in out. An absent part gives an empty
// range.
void copyRange(const std::string& base, UrlRange part, std::string& out, UrlRange& outRange)
{
    if (!part.present()) {
        outRange = UrlRange{};
        return;
    }
    outRange.begin = toInt(out.size());
    out.append(base, static_cast<std::size_t>(part.begin), static_cast<std::size_t>(part.len));
    outRange.len = part.len;
}

bool resolvePath(const std::string& base, const UrlRanges& baseRanges, std::string_view s, UrlRange relative,
                 const QueryEncoder* encoder, std::string& out, UrlRanges& outRanges)
{
    UrlRange path, query, ref;
    splitPath(s, relative, path, query, ref);
    // Keeps the base up to its path, which is the scheme and authority.
    out.assign(base, 0, static_cast<std::size_t>(baseRanges.path.begin));
    outRanges = baseRanges;
    bool success = true;
    if (path.nonEmpty()) {
        const int pathBegin = toInt(out.size());
        if (isSlash(s[static_cast<std::size_t>(path.begin)])) {
            success = canonPath(s, path, out, outRanges.path);
        } else {
            // The base's folder, then the relative path; ".." stops at the
            // base path's first slash.
            const std::string_view basePath(base.data() + baseRanges.path.begin,
                                            static_cast<std::size_t>(baseRanges.path.len));
            // Everything up to the base path's last slash is kept. For example, base path "/a/b/c"
            // with input "d" gives "/a/b/d".
            const std::size_t lastSlash = basePath.find_last_of("/\\");
            if (lastSlash != std::string_view::npos)
                out.append(basePath.substr(0, lastSlash + 1));
            success = canonPathAfter(s, path, static_cast<std::size_t>(pathBegin), out);
            outRanges.path = range(pathBegin, toInt(out.size()));
        }
        canonQuery(s, query, encoder, out, outRanges.query);
        canonRef(s, ref, out, outRanges.ref);
        return success;
    }
    // With no path in the input, the base path stays. The input's query replaces the base's, and
    // the fragment always comes from the input.
    copyRange(base, baseRanges.path, out, outRanges.path);
    if (query.present()) {
        canonQuery(s, query, encoder, out, outRanges.query);
        canonRef(s, ref, out, outRanges.ref);
        return success;
    }
    if (baseRanges.query.present())
        out += '?';
    copyRange(base, baseRanges.query, out, outRanges.query);
    canonRef(s, ref, out, outRanges.ref);
    return success;
}

// "//host/path": everything but the scheme comes from the input.
bool resolveHost(const std::string& base, const UrlRanges& baseRanges, std::string_view s, UrlRange relative,
                 const QueryEncoder* encoder, std::string& out, UrlRanges& outRanges)
{
    const std::string_view scheme(base.data() + baseRanges.scheme.begin, static_cast<std::size_t>(baseRanges.scheme.len));
    SchemeKind kind = SchemeKind::HostPortUser;
    // The return value is ignored, so a non-standard base scheme keeps the HostPortUser kind.
    standardScheme(scheme, &kind);
    std::string text(scheme);
    text += ':';
    text.append(s.substr(static_cast<std::size_t>(relative.begin), static_cast<std::size_t>(relative.len)));
    UrlRanges parts;
    parts.scheme = UrlRange{0, toInt(scheme.size())};
    // The input, prefixed with the base scheme, is parsed as a fresh URL.
    parseAfterScheme(text, parts.scheme.end() + 1, toInt(text.size()), parts);
    if (kind == SchemeKind::File)
        return canonFile(text, parseFile(text), encoder, out, outRanges);
    return canonStandard(text, parts, kind, encoder, out, outRanges);
}

bool resolveRelative(const std::string& base, const UrlRanges& baseRanges, std::string_view s, UrlRange relative,
                     const QueryEncoder* encoder, std::string& out, UrlRanges& outRanges)
{
    // A base with no path cannot take a relative input. The result is the base itself, marked
    // invalid.
    if (baseRanges.path.len <= 0) {
        out = base;
        outRanges = baseRanges;
        return false;
    }
    if (relative.len <= 0) {
        // Empty: the base without its fragment.
        outRanges = baseRanges;
        std::size_t length = base.size();
        if (baseRanges.ref.present())
            length = static_cast<std::size_t>(baseRanges.ref.begin - 1);
        out.assign(base, 0, length);
        outRanges.ref = UrlRange{};
        return true;
    }
    const bool fileBase = sameScheme("file", base, baseRanges.scheme);
    const int slashes = countSlashes(s, relative.begin, relative.end());
    // On a file base, "//" input is parsed as a new file URL, with its own host.
    if (fileBase && slashes >= 2) {
        std::string text("file:");
        text.append(s.substr(static_cast<std::size_t>(relative.begin), static_cast<std::size_t>(relative.len)));
        return canonFile(text, parseFile(text), encoder, out, outRanges);
    }
    if (slashes >= 2)
        return resolveHost(base, baseRanges, s, relative, encoder, out, outRanges);
    return resolvePath(base, baseRanges, s, relative, encoder, out, outRanges);
}

} // namespace

bool Url::standard() const
{
    return standardScheme(scheme());
}

Url Url::parse(std::string_view input)
{
    Url url;
    std::string buffer;
    int begin = 0;
    int end = toInt(input.size());
    trim(input, begin, end);
    // The view may point into buffer, so buffer must outlive text.
    const std::string_view text =
        removeWhitespace(input.substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin)), buffer);
    url.valid_ = canonicalize(text, nullptr, url.href_, url.ranges_);
    return url;
}

Url Url::resolve(std::string_view input, const QueryEncoder* query) const
{
    Url url;
    std::string buffer;
    const std::string_view s = removeWhitespace(input, buffer);
    const std::string_view baseScheme = scheme();
    int slashes = 0;
    // Counts the slashes after the base's colon. More than one means an authority, and any slash,
    // or a standard scheme, makes the base hierarchical.
    if (ranges_.scheme.nonEmpty())
        slashes = countSlashes(href_, ranges_.scheme.end() + 1, toInt(href_.size()));
    const bool authorityBased = slashes > 1;
    const bool standardBase = ranges_.scheme.nonEmpty() && standardScheme(baseScheme);
    Relative relative;
    if (!isRelative(href_, ranges_, s, slashes > 0 || standardBase, relative))
        return url;
    if (relative.relative && authorityBased && !standardBase) {
        // A base such as "foo://host/path" is read as an http-like URL for
        // this, and the result read again as what it is.
        UrlRanges asStandard = parseStandard(href_);
        // A non-standard base with an authority is resolved as if it were standard. The result is
        // canonicalized again by its own scheme, while validity comes from the resolution alone.
        // With no host, the input falls through to be read as absolute.
        if (asStandard.host.nonEmpty()) {
            std::string temporary;
            UrlRanges temporaryRanges;
            const bool resolved = resolveRelative(href_, asStandard, s, relative.part, query, temporary, temporaryRanges);
            canonicalize(temporary, query, url.href_, url.ranges_);
            url.valid_ = resolved;
            return url;
        }
    } else if (relative.relative) {
        url.valid_ = resolveRelative(href_, ranges_, s, relative.part, query, url.href_, url.ranges_);
        return url;
    }
    int begin = 0;
    int end = toInt(s.size());
    trim(s, begin, end);
    // Absolute input is trimmed and canonicalized with the page's query encoder.
    url.valid_ = canonicalize(s.substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin)), query,
                              url.href_, url.ranges_);
    return url;
}

} // namespace lt
