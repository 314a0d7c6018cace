#pragma once
#include "html/Url.h"

#include <string>
#include <string_view>

// The pieces of Url: splitting a URL's text into its parts, and writing
// each part in its canonical form. Input is UTF-8; output is ASCII.
namespace lt::urlsyntax {

inline UrlRange range(int begin, int end)
{
    return UrlRange{begin, end - begin};
}

inline bool isSlash(char c)
{
    return c == '/' || c == '\\';
}

// What is trimmed from both ends of a URL: C0 controls and space.
inline bool trimmed(char c)
{
    return static_cast<unsigned char>(c) <= 0x20;
}

// --- Splitting (UrlParse.cpp) ---

// [begin, end) of s without what trimmed() drops at either end.
void trim(std::string_view s, int& begin, int& end);
// Tabs, CR and LF removed, except from a "data:" URL.
std::string_view removeWhitespace(std::string_view s, std::string& buffer);
// The scheme: from the first non-trimmed character to the first colon.
bool extractScheme(std::string_view s, int end, UrlRange& scheme);
int countSlashes(std::string_view s, int begin, int end);
// "path?query#ref" in [begin, end).
void splitPath(std::string_view s, UrlRange whole, UrlRange& path, UrlRange& query, UrlRange& ref);
// What follows "scheme:" in an http-like URL, any number of slashes and
// backslashes before the authority.
void parseAfterScheme(std::string_view s, int afterScheme, int end, UrlRanges& parts);
UrlRanges parseStandard(std::string_view s);
UrlRanges parseFile(std::string_view s);
UrlRanges parseMailto(std::string_view s);
UrlRanges parsePathUrl(std::string_view s);
// The port's number; kNoPort when absent or empty, kBadPort when not one.
inline constexpr int kNoPort = -1;
inline constexpr int kBadPort = -2;
int portNumber(std::string_view s, UrlRange port);

// --- Writing (UrlCanon.cpp) ---

enum class SchemeKind { HostPortUser, Host, File };
// Is scheme (any case) one the engine parses with an authority: the web's
// and the engine's own (chrome:, devtools:, ...; measured).
bool standardScheme(std::string_view scheme, SchemeKind* kind = nullptr);
int defaultPort(std::string_view scheme);

void appendEscaped(unsigned char c, std::string& out);
// The UTF-8 sequence at s[i] escaped byte by byte; i ends on its last byte.
// A sequence that is not UTF-8 is written as U+FFFD.
bool appendUtf8Escaped(std::string_view s, std::size_t& i, std::string& out);
// Control characters, space, DEL and non-ASCII escaped; the rest as it is.
void appendInvalidText(std::string_view s, std::string& out);

bool canonScheme(std::string_view s, UrlRange scheme, std::string& out, UrlRange& outScheme);
void canonUserInfo(std::string_view s, UrlRange user, UrlRange password, std::string& out, UrlRanges& outRanges);
bool canonPort(std::string_view s, UrlRange port, int defaultPort, std::string& out, UrlRange& outPort);
// A path from its start; pathBegin: where the path begins in out, which
// ".." never climbs above.
bool canonPathAfter(std::string_view s, UrlRange path, std::size_t pathBegin, std::string& out);
bool canonPath(std::string_view s, UrlRange path, std::string& out, UrlRange& outPath);
void canonQuery(std::string_view s, UrlRange query, const QueryEncoder* encoder, std::string& out, UrlRange& outQuery);
void canonRef(std::string_view s, UrlRange ref, std::string& out, UrlRange& outRef);

// Whole URLs from their parts; false when the result is not valid.
bool canonStandard(std::string_view s, const UrlRanges& parts, SchemeKind kind, const QueryEncoder* encoder,
                   std::string& out, UrlRanges& outRanges);
bool canonFile(std::string_view s, const UrlRanges& parts, const QueryEncoder* encoder, std::string& out,
               UrlRanges& outRanges);
bool canonMailto(std::string_view s, const UrlRanges& parts, std::string& out, UrlRanges& outRanges);
bool canonPathUrl(std::string_view s, const UrlRanges& parts, std::string& out, UrlRanges& outRanges);

// --- Hosts (UrlHost.cpp) ---

// Writes the host of an http-like URL: escapes decoded, letters lowered,
// an IP address in its canonical form, a name that is not ASCII in punycode.
bool canonHost(std::string_view s, UrlRange host, std::string& out, UrlRange& outHost);

} // namespace lt::urlsyntax
