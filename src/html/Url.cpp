#include "html/Url.h"
#include "html/UrlSyntax.h"

namespace lt {

using namespace urlsyntax;

namespace {

int toInt(std::size_t n)
{
    return static_cast<int>(n);
}

bool sameScheme(std::string_view canonical, std::string_view s, UrlPart scheme)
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

bool validSchemeText(std::string_view s, UrlPart scheme)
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

bool schemeIs(std::string_view s, UrlPart scheme, std::string_view name)
{
    return sameScheme(name, s, scheme);
}

// An absolute URL's text written canonically.
bool canonicalize(std::string_view s, const QueryEncoder* encoder, std::string& out, UrlParts& outParts)
{
    UrlPart scheme;
    if (!extractScheme(s, toInt(s.size()), scheme))
        return false;
    SchemeKind kind = SchemeKind::HostPortUser;
    if (schemeIs(s, scheme, "file"))
        return canonFile(s, parseFile(s), encoder, out, outParts);
    const std::string_view name = s.substr(static_cast<std::size_t>(scheme.begin), static_cast<std::size_t>(scheme.len));
    if (standardScheme(name, &kind))
        return canonStandard(s, parseStandard(s), kind, encoder, out, outParts);
    if (schemeIs(s, scheme, "mailto"))
        return canonMailto(s, parseMailto(s), out, outParts);
    if (schemeIs(s, scheme, "filesystem")) {
        // "filesystem:" and the URL of the file system's origin.
        out = "filesystem:";
        const std::string_view inner = s.substr(static_cast<std::size_t>(scheme.end() + 1));
        UrlPart innerScheme;
        SchemeKind innerKind = SchemeKind::HostPortUser;
        if (extractScheme(inner, toInt(inner.size()), innerScheme) &&
            standardScheme(inner.substr(static_cast<std::size_t>(innerScheme.begin),
                                        static_cast<std::size_t>(innerScheme.len)),
                           &innerKind) &&
            innerKind == SchemeKind::HostPortUser) {
            std::string rest;
            UrlParts restParts;
            const bool valid = canonStandard(inner, parseStandard(inner), innerKind, encoder, rest, restParts);
            out += rest;
            outParts = UrlParts{};
            outParts.scheme = UrlPart{0, 10};
            return valid;
        }
        out.clear();
    }
    return canonPathUrl(s, parsePathUrl(s), out, outParts);
}

struct Relative {
    bool relative = false;
    UrlPart part;
};

// Whether input is read against the base, and which of it then: "http:x"
// on an http base is the relative "x", "#x" is relative to any base.
bool isRelative(const std::string& base, const UrlParts& baseParts, std::string_view s, bool hierarchical,
                Relative& result)
{
    int begin = 0;
    int end = toInt(s.size());
    trim(s, begin, end);
    if (begin >= end) {
        if (!hierarchical)
            return false;
        result = {true, UrlPart{begin, 0}};
        return true;
    }
    UrlPart scheme;
    const bool noScheme = !extractScheme(s, end, scheme) || scheme.len == 0;
    if (noScheme || !validSchemeText(s, scheme)) {
        if (s[static_cast<std::size_t>(begin)] != '#' && !hierarchical)
            return false;
        result = {true, range(begin, end)};
        return true;
    }
    const std::string_view baseScheme(base.data() + baseParts.scheme.begin,
                                      static_cast<std::size_t>(std::max(baseParts.scheme.len, 0)));
    if (!sameScheme(baseScheme, s, scheme) || !hierarchical)
        return true;
    if (schemeIs(s, scheme, "filesystem"))
        return true;
    const int slashes = countSlashes(s, scheme.end() + 1, end);
    if (slashes < 2)
        result = {true, range(scheme.end() + 1, end)};
    return true;
}

void copyPart(const std::string& base, UrlPart part, std::string& out, UrlPart& outPart)
{
    if (!part.present()) {
        outPart = UrlPart{};
        return;
    }
    outPart.begin = toInt(out.size());
    out.append(base, static_cast<std::size_t>(part.begin), static_cast<std::size_t>(part.len));
    outPart.len = part.len;
}

bool resolvePath(const std::string& base, const UrlParts& baseParts, std::string_view s, UrlPart relative,
                 const QueryEncoder* encoder, std::string& out, UrlParts& outParts)
{
    UrlPart path, query, ref;
    splitPath(s, relative, path, query, ref);
    out.assign(base, 0, static_cast<std::size_t>(baseParts.path.begin));
    outParts = baseParts;
    bool success = true;
    if (path.nonEmpty()) {
        const int pathBegin = toInt(out.size());
        if (isSlash(s[static_cast<std::size_t>(path.begin)])) {
            success = canonPath(s, path, out, outParts.path);
        } else {
            // The base's folder, then the relative path; ".." stops at the
            // base path's first slash.
            const std::string_view basePath(base.data() + baseParts.path.begin,
                                            static_cast<std::size_t>(baseParts.path.len));
            const std::size_t lastSlash = basePath.find_last_of("/\\");
            if (lastSlash != std::string_view::npos)
                out.append(basePath.substr(0, lastSlash + 1));
            success = canonPartialPath(s, path, static_cast<std::size_t>(pathBegin), out);
            outParts.path = range(pathBegin, toInt(out.size()));
        }
        canonQuery(s, query, encoder, out, outParts.query);
        canonRef(s, ref, out, outParts.ref);
        return success;
    }
    copyPart(base, baseParts.path, out, outParts.path);
    if (query.present()) {
        canonQuery(s, query, encoder, out, outParts.query);
        canonRef(s, ref, out, outParts.ref);
        return success;
    }
    if (baseParts.query.present())
        out += '?';
    copyPart(base, baseParts.query, out, outParts.query);
    canonRef(s, ref, out, outParts.ref);
    return success;
}

// "//host/path": everything but the scheme comes from the input.
bool resolveHost(const std::string& base, const UrlParts& baseParts, std::string_view s, UrlPart relative,
                 const QueryEncoder* encoder, std::string& out, UrlParts& outParts)
{
    const std::string_view scheme(base.data() + baseParts.scheme.begin, static_cast<std::size_t>(baseParts.scheme.len));
    SchemeKind kind = SchemeKind::HostPortUser;
    standardScheme(scheme, &kind);
    std::string text(scheme);
    text += ':';
    text.append(s.substr(static_cast<std::size_t>(relative.begin), static_cast<std::size_t>(relative.len)));
    UrlParts parts;
    parts.scheme = UrlPart{0, toInt(scheme.size())};
    parseAfterScheme(text, parts.scheme.end() + 1, toInt(text.size()), parts);
    if (kind == SchemeKind::File)
        return canonFile(text, parseFile(text), encoder, out, outParts);
    return canonStandard(text, parts, kind, encoder, out, outParts);
}

bool resolveRelative(const std::string& base, const UrlParts& baseParts, std::string_view s, UrlPart relative,
                     const QueryEncoder* encoder, std::string& out, UrlParts& outParts)
{
    if (baseParts.path.len <= 0) {
        out = base;
        outParts = baseParts;
        return false;
    }
    if (relative.len <= 0) {
        // Empty: the base without its fragment.
        outParts = baseParts;
        std::size_t length = base.size();
        if (baseParts.ref.present())
            length = static_cast<std::size_t>(baseParts.ref.begin - 1);
        out.assign(base, 0, length);
        outParts.ref = UrlPart{};
        return true;
    }
    const bool fileBase = sameScheme("file", base, baseParts.scheme);
    const int slashes = countSlashes(s, relative.begin, relative.end());
    if (fileBase && slashes >= 2) {
        std::string text("file:");
        text.append(s.substr(static_cast<std::size_t>(relative.begin), static_cast<std::size_t>(relative.len)));
        return canonFile(text, parseFile(text), encoder, out, outParts);
    }
    if (slashes >= 2)
        return resolveHost(base, baseParts, s, relative, encoder, out, outParts);
    return resolvePath(base, baseParts, s, relative, encoder, out, outParts);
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
    const std::string_view text =
        removeWhitespace(input.substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin)), buffer);
    url.valid_ = canonicalize(text, nullptr, url.spec_, url.parts_);
    return url;
}

Url Url::resolve(std::string_view input, const QueryEncoder* query) const
{
    Url url;
    std::string buffer;
    const std::string_view s = removeWhitespace(input, buffer);
    const std::string_view baseScheme = scheme();
    int slashes = 0;
    if (parts_.scheme.nonEmpty())
        slashes = countSlashes(spec_, parts_.scheme.end() + 1, toInt(spec_.size()));
    const bool authorityBased = slashes > 1;
    const bool standardBase = parts_.scheme.nonEmpty() && standardScheme(baseScheme);
    Relative relative;
    if (!isRelative(spec_, parts_, s, slashes > 0 || standardBase, relative))
        return url;
    if (relative.relative && authorityBased && !standardBase) {
        // A base such as "foo://host/path" is read as an http-like URL for
        // this, and the result read again as what it is.
        UrlParts asStandard = parseStandard(spec_);
        if (asStandard.host.nonEmpty()) {
            std::string temporary;
            UrlParts temporaryParts;
            const bool resolved = resolveRelative(spec_, asStandard, s, relative.part, query, temporary, temporaryParts);
            canonicalize(temporary, query, url.spec_, url.parts_);
            url.valid_ = resolved;
            return url;
        }
    } else if (relative.relative) {
        url.valid_ = resolveRelative(spec_, parts_, s, relative.part, query, url.spec_, url.parts_);
        return url;
    }
    int begin = 0;
    int end = toInt(s.size());
    trim(s, begin, end);
    url.valid_ = canonicalize(s.substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin)), query,
                              url.spec_, url.parts_);
    return url;
}

} // namespace lt
