/*
 * Decodes page bytes to UTF-8 and encodes link query text back into a page's encoding, choosing
 * the method by the codec's kind. The first call to named builds a static table holding one codec
 * per canonical name. Each single-byte codec fills a 128-entry table of its high bytes from iconv
 * once, while each multi-byte decode or encode opens its own iconv descriptor. Bytes a decoder
 * cannot read become U+FFFD, and characters an encoder cannot write become a percent-escaped
 * numeric character reference. nextCodePoint and appendUtf8 are the UTF-8 helpers the rest of the
 * file is built on.
 */
#include "html/TextCodec.h"

#include <cerrno>
#include <iconv.h>
#include <unicode/ucnv.h>
#include <map>
#include <mutex>
#include <vector>

namespace lt {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Owns one iconv descriptor and closes it on destruction; copying is deleted so it is closed only
// once.
class Iconv {
public:
    Iconv(const std::string& to, const std::string& from) : cd_(iconv_open(to.c_str(), from.c_str())) {}
    ~Iconv()
    {
        if (ok())
            iconv_close(cd_);
    }
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;
    // iconv_open reports failure as (iconv_t)-1, so every user checks ok() before converting.
    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
    // Converts as much of [in, in + left) as it can into out; errno tells
    // why it stopped early.
    std::size_t run(const char*& in, std::size_t& left, std::string& out)
    {
        // Output goes through a fixed buffer that is appended after each pass. The loop repeats
        // only while iconv stops with E2BIG (buffer full); any other stop returns at once. A null
        // in makes iconv write its shift-reset sequence, which encodeIconv uses at the end.
        char buffer[4096];
        std::size_t result = 0;
        for (;;) {
            char* to = buffer;
            std::size_t room = sizeof buffer;
            char* from = const_cast<char*>(in);
            result = iconv(cd_, in ? &from : nullptr, in ? &left : nullptr, &to, &room);
            const int error = errno;
            // Advances the caller's pointer to where iconv stopped, so the caller can skip or
            // replace the byte that halted it.
            if (in)
                in = from;
            out.append(buffer, static_cast<std::size_t>(to - buffer));
            if (result != static_cast<std::size_t>(-1) || error != E2BIG)
                return result;
        }
    }

private:
    iconv_t cd_;
};

// ASCII runs are copied in bulk. Each other sequence goes through nextCodePoint: valid bytes are
// copied as they are, and invalid ones give one U+FFFD for their longest valid start.
void decodeUtf8(std::string_view bytes, std::string& out)
{
    std::size_t i = 0;
    while (i < bytes.size()) {
        const std::size_t start = i;
        while (i < bytes.size() && static_cast<unsigned char>(bytes[i]) < 0x80)
            ++i;
        out.append(bytes.substr(start, i - start));
        if (i == bytes.size())
            break;
        const std::size_t at = i;
        const char32_t cp = nextCodePoint(bytes, i);
        // nextCodePoint returns U+FFFD both for invalid bytes and for a real EF BF BD. Only the
        // first case is replaced. For example, C3 28 consumes C3 alone and gives U+FFFD, then 28
        // is read as ASCII on the next pass.
        if (cp == kReplacement && !(i - at == 3 && bytes.substr(at, 3) == "\xEF\xBF\xBD"))
            appendUtf8(kReplacement, out);
        else
            out.append(bytes.substr(at, i - at));
    }
}

void decodeUtf16(std::string_view bytes, bool little, std::string& out)
{
    // Builds one 16-bit unit from two bytes in the chosen byte order.
    const auto unit = [&](std::size_t i) {
        const auto a = static_cast<unsigned char>(bytes[i]);
        const auto b = static_cast<unsigned char>(bytes[i + 1]);
        return static_cast<char32_t>(little ? a | (b << 8) : (a << 8) | b);
    };
    std::size_t i = 0;
    for (; i + 1 < bytes.size(); i += 2) {
        const char32_t u = unit(i);
        // A high surrogate followed by a low one is joined. For example, D83D DE00 gives 0x10000 +
        // (0x3D << 10) + 0x200 = U+1F600.
        if (u >= 0xD800 && u <= 0xDBFF && i + 3 < bytes.size()) {
            const char32_t low = unit(i + 2);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                appendUtf8(0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00), out);
                i += 2;
                continue;
            }
        }
        // A surrogate left unpaired, high or low, reads as U+FFFD.
        appendUtf8(u >= 0xD800 && u <= 0xDFFF ? kReplacement : u, out);
    }
    // An odd trailing byte gives one U+FFFD.
    if (i < bytes.size())
        appendUtf8(kReplacement, out);
}

// Writes "&#N;" with N the decimal code point and the &, # and ; percent-escaped. For example,
// U+20AC becomes %26%238364%3B.
void appendEntity(char32_t cp, std::string& out)
{
    out += "%26%23";
    out += std::to_string(static_cast<unsigned long>(cp));
    out += "%3B";
}

} // namespace

struct TextCodecTable {
    // std::less<> lets named look up a string_view without building a std::string.
    std::map<std::string, std::unique_ptr<TextCodec>, std::less<>> codecs;
    TextCodecTable();
    void add(const std::string& name, TextCodec::Kind kind, const std::string& iconvName = {},
             const std::string& encoder = {})
    {
        // TextCodec's constructor is private and this struct is its friend, so the object is
        // created here with new rather than through make_unique.
        codecs[name] = std::unique_ptr<TextCodec>(new TextCodec(name, kind, iconvName, encoder));
    }
};

TextCodecTable::TextCodecTable()
{
    using K = TextCodec::Kind;
    add("UTF-8", K::Utf8);
    add("UTF-16LE", K::Utf16LE);
    add("UTF-16BE", K::Utf16BE);
    add("replacement", K::Replacement);
    add("x-user-defined", K::UserDefined);
    // Each row is a canonical name and the iconv name whose table it reads. ISO-8859-8-I shares
    // ISO-8859-8's table.
    const char* const singleByte[][2] = {
        {"IBM866", "IBM866"},          {"ISO-8859-2", "ISO-8859-2"},   {"ISO-8859-3", "ISO-8859-3"},
        {"ISO-8859-4", "ISO-8859-4"},  {"ISO-8859-5", "ISO-8859-5"},   {"ISO-8859-6", "ISO-8859-6"},
        {"ISO-8859-7", "ISO-8859-7"},  {"ISO-8859-8", "ISO-8859-8"},   {"ISO-8859-8-I", "ISO-8859-8"},
        {"ISO-8859-10", "ISO-8859-10"}, {"ISO-8859-13", "ISO-8859-13"}, {"ISO-8859-14", "ISO-8859-14"},
        {"ISO-8859-15", "ISO-8859-15"}, {"KOI8-R", "KOI8-R"},           {"KOI8-U", "KOI8-U"},
        {"macintosh", "MACINTOSH"},    {"windows-874", "CP874"},       {"windows-1250", "CP1250"},
        {"windows-1251", "CP1251"},    {"windows-1252", "CP1252"},     {"windows-1253", "CP1253"},
        {"windows-1254", "CP1254"},    {"windows-1255", "CP1255"},     {"windows-1256", "CP1256"},
        {"windows-1257", "CP1257"},    {"windows-1258", "CP1258"},     {"x-mac-cyrillic", "MAC-CYRILLIC"},
    };
    for (const auto& [name, iconvName] : singleByte) {
        add(name, K::SingleByte, iconvName);
        // The table is filled right after add, because it lives in the codec just stored under
        // that name.
        codecs[name]->buildTable();
    }
    // The gbk decoder is gb18030's; the Big5 decoder knows the Hong Kong
    // characters while its encoder does not.
    add("GBK", K::Iconv, "GB18030", "GBK");
    add("GB18030", K::Iconv, "GB18030");
    // Big5 decodes through iconv's BIG5-HKSCS, but encodes through the ICU converter named after
    // the "icu:" prefix.
    add("Big5", K::Iconv, "BIG5-HKSCS", "icu:windows-950-2000");
    add("Big5-HKSCS", K::Iconv, "BIG5-HKSCS");
    add("EUC-JP", K::Iconv, "EUC-JP");
    add("ISO-2022-JP", K::Iconv, "ISO-2022-JP");
    add("Shift_JIS", K::Iconv, "CP932");
    add("EUC-KR", K::Iconv, "CP949");
}

TextCodec::TextCodec(std::string name, Kind kind, std::string iconvName, std::string iconvEncoder)
    : name_(std::move(name)), kind_(kind), iconvName_(std::move(iconvName)), iconvEncoder_(std::move(iconvEncoder))
{
}

const TextCodec* TextCodec::named(std::string_view name)
{
    // Built on the first call and never freed, which is why returned pointers stay valid for the
    // whole program. An unknown name gives nullptr.
    static const TextCodecTable table;
    const auto it = table.codecs.find(name);
    return it == table.codecs.end() ? nullptr : it->second.get();
}

void TextCodec::buildTable()
{
    Iconv cd("UTF-8", iconvName_);
    for (int b = 0x80; b < 0x100; ++b) {
        // By default, 0x80-0x9F map to the C1 control of the same value and 0xA0-0xFF to U+FFFD. A
        // byte iconv converts takes the first code point iconv gives instead. If the descriptor
        // failed to open, every byte keeps its default.
        char32_t cp = b < 0xA0 ? static_cast<char32_t>(b) : kReplacement;
        if (cd.ok()) {
            const char byte = static_cast<char>(b);
            const char* in = &byte;
            std::size_t left = 1;
            std::string utf8;
            if (cd.run(in, left, utf8) != static_cast<std::size_t>(-1) && !utf8.empty()) {
                std::size_t i = 0;
                cp = nextCodePoint(utf8, i);
            }
        }
        high_[static_cast<std::size_t>(b - 0x80)] = cp;
    }
}

std::string TextCodec::decode(std::string_view bytes) const
{
    std::string out;
    // The reserve is only a size guess, since non-ASCII output grows per byte.
    out.reserve(bytes.size() + bytes.size() / 4);
    switch (kind_) {
    case Kind::Utf8:
        decodeUtf8(bytes, out);
        break;
    case Kind::Utf16LE:
    case Kind::Utf16BE:
        decodeUtf16(bytes, kind_ == Kind::Utf16LE, out);
        break;
    case Kind::SingleByte:
        decodeSingleByte(bytes, out);
        break;
    case Kind::UserDefined:
        for (const char c : bytes) {
            const auto b = static_cast<unsigned char>(c);
            // High bytes map into the private-use range: 0x80 gives U+F780 and 0xFF gives U+F7FF.
            appendUtf8(b < 0x80 ? b : 0xF780 + (b - 0x80), out);
        }
        break;
    case Kind::Replacement:
        // Any non-empty input becomes exactly one U+FFFD, and empty input stays empty.
        if (!bytes.empty())
            appendUtf8(kReplacement, out);
        break;
    case Kind::Iconv:
        decodeIconv(bytes, out);
        break;
    }
    return out;
}

void TextCodec::decodeSingleByte(std::string_view bytes, std::string& out) const
{
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x80)
            out += c;
        else
            appendUtf8(high_[b - 0x80], out);
    }
}

void TextCodec::decodeIconv(std::string_view bytes, std::string& out) const
{
    Iconv cd("UTF-8", iconvName_);
    // When the descriptor cannot be opened, the bytes are read as UTF-8 instead.
    if (!cd.ok()) {
        decodeUtf8(bytes, out);
        return;
    }
    const char* in = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        if (cd.run(in, left, out) != static_cast<std::size_t>(-1))
            break;
        const int error = errno;
        // A byte that begins nothing this encoding defines is U+FFFD, and
        // reading goes on after it; an incomplete sequence at the end too.
        appendUtf8(kReplacement, out);
        // EINVAL means an incomplete sequence at the end, so reading stops there. Any other error
        // skips one byte and resumes iconv right after it.
        if (error == EINVAL)
            break;
        ++in;
        --left;
    }
}

void TextCodec::encode(std::string_view text, std::string& out) const
{
    switch (kind_) {
    case Kind::Utf8:
    case Kind::Utf16LE:
    case Kind::Utf16BE:
    case Kind::Replacement:
        // Unicode pages and replacement write queries as UTF-8, so the text is copied unchanged.
        out.append(text);
        return;
    case Kind::SingleByte:
    case Kind::UserDefined:
        for (std::size_t i = 0; i < text.size();) {
            const char32_t cp = nextCodePoint(text, i);
            if (cp < 0x80) {
                out += static_cast<char>(cp);
                continue;
            }
            int byte = -1;
            if (kind_ == Kind::UserDefined) {
                if (cp >= 0xF780 && cp <= 0xF7FF)
                    byte = static_cast<int>(cp - 0xF780 + 0x80);
            } else {
                // Linear search in which the first matching byte wins. U+FFFD is never matched, so
                // unmapped slots are never written out. For example, U+20AC in windows-1252 is
                // found at k = 0 and written as 0x80 when iconv maps that byte to it.
                for (std::size_t k = 0; k < high_.size() && byte < 0; ++k) {
                    if (high_[k] == cp && cp != kReplacement)
                        byte = static_cast<int>(k + 0x80);
                }
            }
            if (byte >= 0)
                out += static_cast<char>(byte);
            else
                appendEntity(cp, out);
        }
        return;
    case Kind::Iconv:
        encodeIconv(text, out);
        return;
    }
}

namespace {

// Chromium's Big5 encoder writes some characters Big5 lacks as others that
// look alike ("e" for "é"); ICU's converter, which it is, does so too.
void encodeIcu(const char* name, std::string_view text, std::string& out)
{
    // If the converter cannot be opened, the text is copied unchanged.
    UErrorCode error = U_ZERO_ERROR;
    UConverter* cnv = ucnv_open(name, &error);
    if (U_FAILURE(error)) {
        out.append(text);
        return;
    }
    // Fallback mappings let ICU write look-alike characters instead of failing on them.
    ucnv_setFallback(cnv, true);
    // Each code point is converted on its own. The reset clears state left by the last one, and
    // the STOP callback turns an unmappable character into an error so that it becomes a character
    // reference.
    for (std::size_t i = 0; i < text.size();) {
        const char32_t cp = nextCodePoint(text, i);
        UChar units[2];
        int32_t length = 0;
        // Code points above the BMP are split into a UTF-16 surrogate pair, because ICU takes
        // UChar units.
        if (cp >= 0x10000) {
            units[length++] = static_cast<UChar>(0xD800 + ((cp - 0x10000) >> 10));
            units[length++] = static_cast<UChar>(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            units[length++] = static_cast<UChar>(cp);
        }
        char bytes[8];
        UErrorCode e = U_ZERO_ERROR;
        ucnv_reset(cnv);
        ucnv_setFromUCallBack(cnv, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &e);
        const int32_t n = ucnv_fromUChars(cnv, bytes, sizeof bytes, units, length, &e);
        if (U_FAILURE(e) || n <= 0)
            appendEntity(cp, out);
        else
            out.append(bytes, static_cast<std::size_t>(n));
    }
    ucnv_close(cnv);
}

} // namespace

void TextCodec::encodeIconv(std::string_view text, std::string& out) const
{
    // An encoder name beginning with "icu:" goes to ICU, with the prefix removed.
    if (iconvEncoder_.rfind("icu:", 0) == 0) {
        encodeIcu(iconvEncoder_.c_str() + 4, text, out);
        return;
    }
    // Uses the separate encoder name when one is set, and otherwise the decoder's iconv name.
    Iconv cd(iconvEncoder_.empty() ? iconvName_ : iconvEncoder_, "UTF-8");
    if (!cd.ok()) {
        out.append(text);
        return;
    }
    const char* in = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        if (cd.run(in, left, out) != static_cast<std::size_t>(-1))
            break;
        // A character the encoding lacks is written as a character
        // reference, escaped.
        std::size_t i = static_cast<std::size_t>(in - text.data());
        const std::size_t before = i;
        // The character at the stop point is read as UTF-8, written as a reference and skipped by
        // its byte length before iconv resumes.
        appendEntity(nextCodePoint(text, i), out);
        in += i - before;
        left -= i - before;
    }
    // Back to the initial state (ISO-2022-JP's closing escape).
    const char* none = nullptr;
    std::size_t zero = 0;
    // A null input makes iconv write any closing shift sequence, such as ISO-2022-JP's escape back
    // to ASCII.
    cd.run(none, zero, out);
}

void appendUtf8(char32_t cp, std::string& out)
{
    // Writes 1 to 4 bytes by range. For example, U+00E9 gives 0xC0 | 3 = C3 and 0x80 | 0x29 = A9.
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

char32_t nextCodePoint(std::string_view text, std::size_t& i)
{
    // The caller must ensure i < text.size(). The lead byte is always consumed.
    const auto lead = static_cast<unsigned char>(text[i++]);
    if (lead < 0x80)
        return lead;
    int needed = 0;
    char32_t cp = 0;
    unsigned char lower = 0x80;
    unsigned char upper = 0xBF;
    // Lead bytes 80-C1 and F5-FF start nothing and give U+FFFD after consuming one byte.
    if (lead >= 0xC2 && lead <= 0xDF) {
        needed = 1;
        cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        needed = 2;
        cp = lead & 0x0F;
        // The narrowed range for the first continuation byte rules out overlong forms (E0, F0),
        // surrogates (ED) and values above U+10FFFF (F4).
        lower = lead == 0xE0 ? 0xA0 : 0x80;
        upper = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        needed = 3;
        cp = lead & 0x07;
        lower = lead == 0xF0 ? 0x90 : 0x80;
        upper = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return kReplacement;
    }
    for (int k = 0; k < needed; ++k) {
        if (i >= text.size())
            return kReplacement;
        const auto b = static_cast<unsigned char>(text[i]);
        // A bad or missing continuation byte returns U+FFFD with i left on it, so it is read again
        // as a new start. For example, E2 82 41 consumes E2 82, and 41 is reread.
        if (b < lower || b > upper)
            return kReplacement;
        lower = 0x80;
        upper = 0xBF;
        // Each continuation adds six bits: E2 82 AC gives 0x2 to 0x82 to 0x20AC.
        cp = (cp << 6) | (b & 0x3F);
        ++i;
    }
    return cp;
}

} // namespace lt
