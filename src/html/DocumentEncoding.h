#pragma once
#include <string>
#include <string_view>

namespace lt {

// The encoding the engine reads an HTML page in, decided as it decides it
// (each rule measured on it):
// 1. a byte order mark (UTF-8, UTF-16LE, UTF-16BE), which is then dropped;
// 2. the charset of the Content-Type header, when the engine knows the
//    label (an unknown one is ignored);
// 3. an XML declaration's encoding at the very start of the page, or
//    "<\0?\0x\0" / "\0<\0?\0x" for UTF-16 without a mark;
// 4. the first <meta> that names a known charset (prescanMetaCharset),
//    which wins over an XML declaration; UTF-16 named in a meta or an XML
//    declaration reads as UTF-8, x-user-defined in a meta as windows-1252;
// 5. otherwise windows-1252, the engine's default, for a page of ASCII
//    bytes. For a page that declares nothing and holds other bytes (or
//    ESC, for ISO-2022-JP) the engine runs its encoding detector, whose
//    guess (GBK, Shift_JIS, ... but never UTF-8 for a page from the
//    network) cannot be reproduced here: guessed is set.
struct DocumentEncoding {
    enum class Source { ByteOrderMark, Header, XmlDeclaration, Meta, Default };
    std::string name = "windows-1252";
    Source source = Source::Default;
    // Bytes of the byte order mark, which are not part of the text.
    std::size_t markLength = 0;
    bool guessed = false;

    static DocumentEncoding of(std::string_view body, std::string_view headerCharset);
};

} // namespace lt
