/*
 * Checks extra request headers given on the command line or read from a file, and single header
 * values given by other options. Both header paths go through parseHeader, which splits at the
 * first colon and trims the value. It throws Error with a message naming where the text came from
 * when the name is not a token or the value is empty or holds control characters. It also throws
 * when the header is one the browser writes itself or takes from its own option.
 */
#include "net/HttpHeader.h"

#include "base/Error.h"
#include "base/Files.h"

#include <algorithm>
#include <cstring>

namespace lt {

namespace {

bool isTokenChar(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
        || std::strchr("!#$%&'*+-.^_`|~", c) != nullptr;
}

// Tab is allowed; other C0 characters and DEL are rejected, which keeps CR and LF out of a value.
bool hasControl(const std::string& text)
{
    return std::any_of(text.begin(), text.end(), [](unsigned char c) { return (c < 0x20 && c != '\t') || c == 0x7f; });
}

// Only spaces and tabs are trimmed, and all-blank text gives an empty string.
std::string trimmed(const std::string& text)
{
    const std::size_t from = text.find_first_not_of(" \t");
    if (from == std::string::npos)
        return {};
    return text.substr(from, text.find_last_not_of(" \t") - from + 1);
}

// Folds ASCII letter case by forcing bit 0x20 on both sides, enough for the letters and '-' of the
// names compared here.
bool sameName(const std::string& a, const char* b)
{
    return a.size() == std::strlen(b) && std::equal(a.begin(), a.end(), b, [](unsigned char x, unsigned char y) {
               return (x | 0x20) == (y | 0x20);
           });
}

} // namespace

namespace {

// "X-Id:  7 " gives name "X-Id" and value "7". The name is not trimmed, so "X-Id :" fails the
// token check.
HttpHeader parseHeader(const std::string& text, const std::string& quoted)
{
    const std::size_t colon = text.find(':');
    if (colon == std::string::npos)
        throw Error(quoted + " is not a header: give it as 'Name: value'");
    HttpHeader header{text.substr(0, colon), trimmed(text.substr(colon + 1))};
    if (header.name.empty() || !std::all_of(header.name.begin(), header.name.end(), isTokenChar))
        throw Error(quoted + ": a header's name is letters, digits and !#$%&'*+-.^_`|~ without blanks");
    if (header.value.empty())
        throw Error(quoted + " has no value");
    if (hasControl(header.value))
        throw Error(quoted + ": a header's value has no line breaks or other control characters");
    // These names are refused in any letter case, as are User-Agent and Cookie, which have options
    // of their own.
    for (const char* own : {"Host", "Content-Length", "Transfer-Encoding", "Connection", "Proxy-Authorization"})
        if (sameName(header.name, own))
            throw Error(quoted + ": the browser writes " + own + " itself");
    if (sameName(header.name, "User-Agent"))
        throw Error(quoted + ": give the User-Agent with --user-agent");
    if (sameName(header.name, "Cookie"))
        throw Error(quoted + ": give cookies with --cookies FILE");
    return header;
}

} // namespace

HttpHeader parseHttpHeader(const std::string& text)
{
    return parseHeader(text, "--header '" + text + "'");
}

// Splits at LF and drops a trailing CR. Blank lines and lines starting with '#' are skipped but
// still counted, so line numbers match the file. The first bad line throws.
std::vector<HttpHeader> readHeaderFile(const std::string& path)
{
    std::string text;
    int errnum = 0;
    if (!readWholeFile(path, text, errnum))
        throw Error("cannot read the header file " + path + ": " + std::strerror(errnum));
    std::vector<HttpHeader> headers;
    int number = 0;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(at, end - at);
        at = end + 1;
        ++number;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (trimmed(line).empty() || line[0] == '#')
            continue;
        // The file keeps secrets out of the process list: its values stay
        // out of the messages too.
        const std::size_t colon = line.find(':');
        // A line "Authorization: x" is shown as "('Authorization: ...')" after the path and line
        // number; a line with no colon is shown whole.
        const std::string where = path + " line " + std::to_string(number) + " ('"
            + (colon == std::string::npos ? line : line.substr(0, colon + 1) + " ...") + "')";
        headers.push_back(parseHeader(line, where));
    }
    return headers;
}

// Rejects blank text or text with control characters, naming option, and returns the value trimmed
// of spaces and tabs.
std::string headerValue(const std::string& option, const std::string& text)
{
    if (trimmed(text).empty())
        throw Error(option + " needs a value");
    if (hasControl(text))
        throw Error(option + " '" + text + "': no line breaks or other control characters");
    return trimmed(text);
}

} // namespace lt
