#pragma once
#include "html/Url.h"

#include <array>
#include <memory>
#include <string>
#include <string_view>

namespace lt {

// One of the encodings the engine reads pages in, by the name it gives it
// (document.characterSet): decodes a page to UTF-8 and encodes the queries
// of its links. Decoding follows the engine: every byte sequence the
// encoding does not define reads as U+FFFD; single-byte encodings read the
// bytes 0x80-0x9F they leave undefined as the C1 controls. The multi-byte
// encodings go through iconv (glibc), whose tables agree with the engine's
// on the characters measured (GBK, Big5, Shift_JIS, EUC-KR, EUC-JP, ...);
// Big5 is encoded by ICU, as the engine encodes it, with its look-alikes.
class TextCodec : public QueryEncoder {
public:
    // The codec of a canonical name from EncodingLabels; nullptr for a name
    // that is not one. Codecs live as long as the program.
    static const TextCodec* named(std::string_view name);

    const std::string& name() const { return name_; }
    // Text decoded to UTF-8.
    std::string decode(std::string_view bytes) const;
    // UTF-8 and UTF-16 pages write their links' queries in UTF-8.
    bool unicode() const { return kind_ == Kind::Utf8 || kind_ == Kind::Utf16LE || kind_ == Kind::Utf16BE; }
    void encode(std::string_view text, std::string& out) const override;

private:
    enum class Kind { Utf8, Utf16LE, Utf16BE, SingleByte, Iconv, UserDefined, Replacement };
    TextCodec(std::string name, Kind kind, std::string iconvName, std::string iconvEncoder);

    void decodeSingleByte(std::string_view bytes, std::string& out) const;
    void decodeIconv(std::string_view bytes, std::string& out) const;
    void encodeIconv(std::string_view text, std::string& out) const;
    void buildTable();

    std::string name_;
    Kind kind_;
    std::string iconvName_;
    // The encoder's iconv name when it is not the decoder's.
    std::string iconvEncoder_;
    // A single-byte encoding's bytes 0x80-0xFF as code points.
    std::array<char32_t, 128> high_{};
    friend struct TextCodecTable;
};

// Appends code point cp as UTF-8.
void appendUtf8(char32_t cp, std::string& out);
// The next code point of UTF-8 text at i (moved past it); a sequence that
// is not UTF-8 gives U+FFFD for its longest valid start.
char32_t nextCodePoint(std::string_view text, std::size_t& i);

} // namespace lt
