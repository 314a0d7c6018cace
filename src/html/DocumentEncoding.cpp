/*
 * Chooses the encoding for a page's bytes by trying sources in a fixed order: a byte order mark,
 * the header charset, UTF-16 XML starts, an XML declaration, then a meta prescan. If none is
 * found, it keeps the windows-1252 default. The XML declaration's result is only tentative, since
 * a meta charset overwrites it. Only when nothing was declared does a scan for non-ASCII bytes set
 * guessed.
 */
#include "html/DocumentEncoding.h"
#include "html/EncodingLabels.h"
#include "html/MetaPrescan.h"

namespace lt {

namespace {

bool unicodeWide(std::string_view name)
{
    return name == "UTF-16LE" || name == "UTF-16BE";
}

// The value of encoding="..." in an XML declaration that starts the page.
std::optional<std::string_view> xmlDeclaredLabel(std::string_view body)
{
    // A body shorter than 8 bytes, or not starting with "<?xml", has no declaration here.
    if (body.size() < 8 || body.substr(0, 5) != "<?xml")
        return std::nullopt;
    const std::size_t end = body.find('>');
    if (end == std::string_view::npos)
        return std::nullopt;
    const std::string_view decl = body.substr(0, end);
    std::size_t pos = decl.find("encoding");
    if (pos == std::string_view::npos)
        return std::nullopt;
    pos += 8;
    // Any byte up to space, control bytes included, counts as a blank around "=".
    while (pos < decl.size() && static_cast<unsigned char>(decl[pos]) <= ' ')
        ++pos;
    if (pos >= decl.size() || decl[pos] != '=')
        return std::nullopt;
    ++pos;
    while (pos < decl.size() && static_cast<unsigned char>(decl[pos]) <= ' ')
        ++pos;
    // Only a quoted value is read; an unquoted one yields nothing.
    if (pos >= decl.size() || (decl[pos] != '"' && decl[pos] != '\''))
        return std::nullopt;
    const char quote = decl[pos++];
    const std::size_t close = decl.find(quote, pos);
    if (close == std::string_view::npos)
        return std::nullopt;
    // The label is not checked here; encodingForLabel decides whether it is known.
    return decl.substr(pos, close - pos);
}

} // namespace

DocumentEncoding DocumentEncoding::of(std::string_view body, std::string_view headerCharset)
{
    DocumentEncoding result;
    const auto starts = [&](std::string_view mark) { return body.substr(0, mark.size()) == mark; };
    // markLength lets the caller skip the mark before decoding.
    if (starts("\xEF\xBB\xBF")) {
        result = {"UTF-8", Source::ByteOrderMark, 3, false};
        return result;
    }
    if (starts("\xFF\xFE")) {
        result = {"UTF-16LE", Source::ByteOrderMark, 2, false};
        return result;
    }
    if (starts("\xFE\xFF")) {
        result = {"UTF-16BE", Source::ByteOrderMark, 2, false};
        return result;
    }
    // An unknown header label falls through to the later rules rather than ending the search.
    if (!headerCharset.empty()) {
        if (const auto name = encodingForLabel(headerCharset)) {
            result.name = std::string(*name);
            result.source = Source::Header;
            return result;
        }
    }
    // "<?x" with zero bytes between reveals UTF-16 without a mark; the zero's side gives the byte
    // order.
    if (starts(std::string_view("<\0?\0x\0", 6))) {
        result = {"UTF-16LE", Source::XmlDeclaration, 0, false};
        return result;
    }
    if (starts(std::string_view("\0<\0?\0x", 6))) {
        result = {"UTF-16BE", Source::XmlDeclaration, 0, false};
        return result;
    }
    if (const auto label = xmlDeclaredLabel(body)) {
        if (const auto name = encodingForLabel(*label)) {
            // A declaration readable as ASCII cannot be in UTF-16, so a UTF-16 label reads as
            // UTF-8.
            result.name = unicodeWide(*name) ? "UTF-8" : std::string(*name);
            result.source = Source::XmlDeclaration;
        }
    }
    // A meta charset replaces any encoding the XML declaration set above.
    if (const auto name = prescanMetaCharset(body)) {
        if (unicodeWide(*name))
            result.name = "UTF-8";
        else if (*name == "x-user-defined")
            result.name = "windows-1252";
        else
            result.name = std::string(*name);
        result.source = Source::Meta;
        return result;
    }
    // Reached only without a meta charset. A byte of 0x80 or more, or ESC, marks the default as
    // guessed; a pure ASCII page keeps windows-1252 unguessed.
    if (result.source == Source::Default) {
        for (const char c : body) {
            const auto b = static_cast<unsigned char>(c);
            if (b >= 0x80 || b == 0x1B) {
                result.guessed = true;
                break;
            }
        }
    }
    return result;
}

} // namespace lt
