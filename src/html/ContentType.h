#pragma once
#include <string>
#include <string_view>

namespace lt {

// A Content-Type header's media type and charset, as the network stack
// reads them: the type lower-cased and trimmed, parameters split at ";",
// a quoted value unquoted; an empty header has neither.
struct ContentType {
    std::string mediaType;
    std::string charset;

    static ContentType parse(std::string_view header);
    // text/html, the only type read here; the engine renders the others
    // (XHTML, XML, text, images, ...) with other readers, or sniffs a
    // missing type.
    bool html() const { return mediaType == "text/html"; }
    // A type the engine shows as a document without links of its own (a
    // text, an image, a medium): text/*, image/*, audio/*, video/*, JSON and
    // JavaScript, but XML and HTML.
    bool linkless() const;
};

} // namespace lt
