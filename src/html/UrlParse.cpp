// Splitting a URL's text into its parts, as the engine's URL library does
// before it writes each part.
#include "html/UrlSyntax.h"

namespace lt::urlsyntax {

namespace {

bool authorityEnds(char c)
{
    return isSlash(c) || c == '?' || c == '#';
}

int toInt(std::size_t n)
{
    return static_cast<int>(n);
}

// Splits at the first colon, so "ann:pw:x" gives username "ann" and password "pw:x". With no colon
// the whole range is the username and the password is a default range.
void parseUserInfo(std::string_view s, UrlRange user, UrlRange& username, UrlRange& password)
{
    int colon = 0;
    while (colon < user.len && s[static_cast<std::size_t>(user.begin + colon)] != ':')
        ++colon;
    if (colon < user.len) {
        username = UrlRange{user.begin, colon};
        password = range(user.begin + colon + 1, user.end());
    } else {
        username = user;
        password = UrlRange{};
    }
}

// Splits at the last colon outside brackets. "[::1]:8080" gives host "[::1]" and port "8080".
// "[::1]" alone has its last colon before the ']' at ipv6End, so it gets no port.
void parseServerInfo(std::string_view s, UrlRange server, UrlRange& host, UrlRange& port)
{
    if (server.len == 0) {
        host = UrlRange{};
        port = UrlRange{};
        return;
    }
    // An address in brackets holds colons of its own: a port's colon comes
    // after the closing bracket.
    int ipv6End = s[static_cast<std::size_t>(server.begin)] == '[' ? server.end() : -1;
    // Keeps the last colon seen, so "a:1:2" yields host "a:1" and port "2".
    int colon = -1;
    for (int i = server.begin; i < server.end(); ++i) {
        const char c = s[static_cast<std::size_t>(i)];
        if (c == ']')
            ipv6End = i;
        else if (c == ':')
            colon = i;
    }
    // Without brackets ipv6End is -1, so any colon passes. An unclosed "[" leaves ipv6End at
    // server.end(), which no colon can pass, so the whole text is the host.
    if (colon > ipv6End) {
        host = range(server.begin, colon);
        // ":80" leaves no host text; it is stored as a default range, not as a zero-length one.
        if (host.len == 0)
            host = UrlRange{};
        port = range(colon + 1, server.end());
    } else {
        host = server;
        port = UrlRange{};
    }
}

void parseAuthority(std::string_view s, UrlRange auth, UrlRanges& parts)
{
    // An empty authority clears all four authority fields of parts.
    if (auth.len == 0) {
        parts.username = parts.password = parts.host = parts.port = UrlRange{};
        return;
    }
    // The last "@" ends the user's part.
    int i = auth.end() - 1;
    // Stops at auth.begin without testing it, so the test below also catches an "@" in the first
    // position, which gives an empty username.
    while (i > auth.begin && s[static_cast<std::size_t>(i)] != '@')
        --i;
    if (s[static_cast<std::size_t>(i)] == '@') {
        parseUserInfo(s, UrlRange{auth.begin, i - auth.begin}, parts.username, parts.password);
        parseServerInfo(s, range(i + 1, auth.end()), parts.host, parts.port);
    } else {
        parts.username = parts.password = UrlRange{};
        parseServerInfo(s, auth, parts.host, parts.port);
    }
}

// Returns end when the range holds no slash or backslash.
int findSlash(std::string_view s, int begin, int end)
{
    int i = begin;
    while (i < end && !isSlash(s[static_cast<std::size_t>(i)]))
        ++i;
    return i;
}

} // namespace

// Narrows the range in place. On an all-blank range begin and end meet, leaving it empty.
void trim(std::string_view s, int& begin, int& end)
{
    while (begin < end && trimmed(s[static_cast<std::size_t>(begin)]))
        ++begin;
    while (end > begin && trimmed(s[static_cast<std::size_t>(end - 1)]))
        --end;
}

// Returns s itself when there is nothing to drop or the URL is a data: URL; otherwise it returns a
// view of buffer. The result is valid only while buffer lives unchanged. "a\tb" gives "ab".
std::string_view removeWhitespace(std::string_view s, std::string& buffer)
{
    const auto removable = [](char c) { return c == '\t' || c == '\n' || c == '\r'; };
    std::size_t first = 0;
    while (first < s.size() && !removable(s[first]))
        ++first;
    if (first == s.size())
        return s;
    // A data: URL keeps them (to be escaped), as its body may be anything.
    if (s.size() > 5 && s.substr(0, 5) == "data:")
        return s;
    // The text before the first removable character is copied whole; only the rest is filtered.
    buffer.assign(s.substr(0, first));
    for (std::size_t i = first; i < s.size(); ++i) {
        if (!removable(s[i]))
            buffer += s[i];
    }
    return buffer;
}

bool extractScheme(std::string_view s, int end, UrlRange& scheme)
{
    int begin = 0;
    while (begin < end && trimmed(s[static_cast<std::size_t>(begin)]))
        ++begin;
    if (begin == end)
        return false;
    for (int i = begin; i < end; ++i) {
        if (s[static_cast<std::size_t>(i)] == ':') {
            scheme = range(begin, i);
            return true;
        }
    }
    return false;
}

int countSlashes(std::string_view s, int begin, int end)
{
    int n = 0;
    while (begin + n < end && isSlash(s[static_cast<std::size_t>(begin + n)]))
        ++n;
    return n;
}

// The ref takes everything after the first '#', and the query is the text between the first '?'
// and that '#'. For example, "/a?b?c#d?e" gives path "/a", query "b?c" and ref "d?e".
void splitPath(std::string_view s, UrlRange whole, UrlRange& path, UrlRange& query, UrlRange& ref)
{
    if (whole.len <= 0) {
        path = query = ref = UrlRange{};
        return;
    }
    int questionMark = -1;
    int hash = -1;
    for (int i = whole.begin; i < whole.end(); ++i) {
        const char c = s[static_cast<std::size_t>(i)];
        // Only the first question mark splits; a later one stays in the query.
        if (c == '?' && questionMark < 0) {
            questionMark = i;
        } else if (c == '#') {
            hash = i;
            break;
        }
    }
    int fileEnd = whole.end();
    int queryEnd = whole.end();
    if (hash >= 0) {
        fileEnd = queryEnd = hash;
        ref = range(hash + 1, whole.end());
    } else {
        ref = UrlRange{};
    }
    if (questionMark >= 0) {
        fileEnd = questionMark;
        query = range(questionMark + 1, queryEnd);
    } else {
        query = UrlRange{};
    }
    // An empty path stays a default range, so "?q" yields a query and no path.
    path = fileEnd != whole.begin ? range(whole.begin, fileEnd) : UrlRange{};
}

void parseAfterScheme(std::string_view s, int afterScheme, int end, UrlRanges& parts)
{
    const int afterSlashes = afterScheme + countSlashes(s, afterScheme, end);
    int authEnd = afterSlashes;
    while (authEnd < end && !authorityEnds(s[static_cast<std::size_t>(authEnd)]))
        ++authEnd;
    parseAuthority(s, range(afterSlashes, authEnd), parts);
    splitPath(s, range(authEnd, end), parts.path, parts.query, parts.ref);
}

// Without a scheme, the trimmed text is read as if it followed "scheme:", so "//a.b/c" still
// yields host "a.b".
UrlRanges parseStandard(std::string_view s)
{
    int begin = 0;
    int end = toInt(s.size());
    trim(s, begin, end);
    UrlRanges parts;
    int afterScheme = begin;
    if (extractScheme(s, end, parts.scheme))
        afterScheme = parts.scheme.end() + 1;
    else
        parts.scheme = UrlRange{};
    parseAfterScheme(s, afterScheme, end, parts);
    return parts;
}

UrlRanges parseFile(std::string_view s)
{
    int begin = 0;
    int end = toInt(s.size());
    trim(s, begin, end);
    UrlRanges parts;
    int afterScheme = begin;
    if (extractScheme(s, end, parts.scheme))
        afterScheme = parts.scheme.end() + 1;
    // "file:" alone yields only the scheme.
    if (afterScheme == end)
        return parts;
    const int slashes = countSlashes(s, afterScheme, end);
    const int afterSlashes = afterScheme + slashes;
    if (slashes == 2) {
        // "file://host/path"
        const int slash = findSlash(s, afterSlashes, end);
        if (slash > afterSlashes)
            parts.host = range(afterSlashes, slash);
        if (slash < end)
            splitPath(s, range(slash, end), parts.path, parts.query, parts.ref);
        return parts;
    }
    // The path starts at the last of the slashes, or right after the colon.
    const int pathBegin = slashes > 0 ? afterSlashes - 1 : afterScheme;
    splitPath(s, range(pathBegin, end), parts.path, parts.query, parts.ref);
    return parts;
}

// "mailto:a@b?subject=x" gives path "a@b" and query "subject=x", split at the first '?'.
UrlRanges parseMailto(std::string_view s)
{
    int begin = 0;
    int end = toInt(s.size());
    trim(s, begin, end);
    UrlRanges parts;
    if (begin == end)
        return parts;
    int pathBegin = -1;
    int pathEnd = -1;
    if (extractScheme(s, end, parts.scheme)) {
        // When nothing follows the colon, pathBegin and pathEnd stay -1, so neither the loop nor
        // the path test below runs.
        if (parts.scheme.end() != end - 1) {
            pathBegin = parts.scheme.end() + 1;
            pathEnd = end;
        }
    } else {
        parts.scheme = UrlRange{};
        pathBegin = begin;
        pathEnd = end;
    }
    for (int i = pathBegin; i >= 0 && i < pathEnd; ++i) {
        if (s[static_cast<std::size_t>(i)] == '?') {
            parts.query = range(i + 1, pathEnd);
            pathEnd = i;
            break;
        }
    }
    if (pathBegin != pathEnd)
        parts.path = range(pathBegin, pathEnd);
    return parts;
}

// Everything after the colon is split into path, query and ref, as "about:blank" gives path
// "blank". An empty input or bare "x:" yields no path.
UrlRanges parsePathUrl(std::string_view s)
{
    int begin = 0;
    int end = toInt(s.size());
    trim(s, begin, end);
    UrlRanges parts;
    if (begin == end)
        return parts;
    int pathBegin = begin;
    if (extractScheme(s, end, parts.scheme))
        pathBegin = parts.scheme.end() + 1;
    else
        parts.scheme = UrlRange{};
    if (pathBegin == end)
        return parts;
    splitPath(s, range(pathBegin, end), parts.path, parts.query, parts.ref);
    return parts;
}

// Leading zeros are skipped before the five-digit limit, so "00080" gives 80 and "0000" gives 0.
// "123456" and "8a" give kBadPort, and so does 65536. At most five digits keep the sum below
// 100000, so it cannot overflow.
int portNumber(std::string_view s, UrlRange port)
{
    if (port.len <= 0)
        return kNoPort;
    int first = port.begin;
    while (first < port.end() && s[static_cast<std::size_t>(first)] == '0')
        ++first;
    if (first == port.end())
        return 0;
    if (port.end() - first > 5)
        return kBadPort;
    int value = 0;
    for (int i = first; i < port.end(); ++i) {
        const char c = s[static_cast<std::size_t>(i)];
        if (c < '0' || c > '9')
            return kBadPort;
        value = value * 10 + (c - '0');
    }
    return value > 65535 ? kBadPort : value;
}

} // namespace lt::urlsyntax
