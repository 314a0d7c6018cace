/*
 * Splits a Content-Type value into a lower-cased, trimmed media type and the first charset
 * parameter, and classifies media types shown without links. parse walks the header from one ";"
 * to the next, skipping parts with no "=". It unquotes quoted values, so a ";" inside quotes does
 * not split.
 */
#include "html/ContentType.h"

namespace lt {

namespace {

bool httpBlank(char c)
{
    // Only space and tab count as blanks, so other whitespace stays in names and values.
    return c == ' ' || c == '\t';
}

std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && httpBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && httpBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

std::string lowered(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    return out;
}

} // namespace

ContentType ContentType::parse(std::string_view header)
{
    ContentType result;
    std::size_t semicolon = header.find(';');
    // With no ";" the substring is the whole header, and an empty header gives an empty type.
    result.mediaType = lowered(trimmed(header.substr(0, semicolon)));
    while (semicolon != std::string_view::npos) {
        std::size_t begin = semicolon + 1;
        const std::size_t equals = header.find('=', begin);
        semicolon = header.find(';', begin);
        // In "text/html; foo; charset=x", the "=" found after " foo" lies past the next ";", so "
        // foo" is skipped.
        if (equals == std::string_view::npos || (semicolon != std::string_view::npos && equals > semicolon))
            continue;
        const std::string name = lowered(trimmed(header.substr(begin, equals - begin)));
        std::string_view rest = trimmed(header.substr(equals + 1));
        std::string value;
        if (!rest.empty() && rest.front() == '"') {
            // A quoted string may hold ";"; a backslash quotes the next
            // character.
            std::size_t i = equals + 1;
            // rest began with a quote after blanks, so this scan stops at that quote inside the
            // header.
            while (httpBlank(header[i]))
                ++i;
            // An unterminated quote takes the rest of the header. The next ";" is then looked for
            // after the closing quote, so charset="a;b" gives a;b.
            for (++i; i < header.size() && header[i] != '"'; ++i) {
                if (header[i] == '\\' && i + 1 < header.size())
                    ++i;
                value += header[i];
            }
            semicolon = header.find(';', i);
        } else {
            value = std::string(trimmed(header.substr(equals + 1, semicolon == std::string_view::npos
                                                                      ? std::string_view::npos
                                                                      : semicolon - equals - 1)));
        }
        // Only the first charset counts, kept as written and not lower-cased.
        if (name == "charset" && result.charset.empty())
            result.charset = value;
    }
    return result;
}

bool ContentType::linkless() const
{
    const std::string_view t = mediaType;
    const auto starts = [&](std::string_view head) { return t.substr(0, head.size()) == head; };
    // HTML and any type naming xml are excluded first, so image/svg+xml and text/xml are not
    // linkless.
    if (html() || t.find("xml") != std::string_view::npos)
        return false;
    return starts("text/") || starts("image/") || starts("audio/") || starts("video/") || t == "application/json"
        || t == "application/javascript";
}

} // namespace lt
