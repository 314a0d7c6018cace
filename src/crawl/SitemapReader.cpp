/*
 * Reads a sitemap as a stream of 64 KiB pieces and hands each address in it to a callback.
 * Inflated pulls bytes from the source, inflating them when the first two are the gzip magic, and
 * counts its output against a size bound. read() sniffs the first piece: when its first non-blank
 * byte is "<" the stream goes to the expat reader, otherwise to the line reader. Either reader
 * stops once the callback returns false.
 */
#include "crawl/SitemapReader.h"

#include "base/Error.h"

#include <expat.h>
#include <zlib.h>

#include <memory>
#include <string>
#include <vector>

namespace lt {

namespace {

constexpr std::size_t kPiece = 64 * 1024;

// The source's bytes, inflated when they start as gzip does.
class Inflated {
public:
    // The first piece is read eagerly for sniffing. Since inPos_ starts at 0, these bytes are also
    // the first that plain() or inflated() consume.
    explicit Inflated(const ByteSource& source) : source_(source), in_(kPiece)
    {
        inLen_ = fill(0);
        gzip_ = inLen_ >= 2 && static_cast<unsigned char>(in_[0]) == 0x1f && static_cast<unsigned char>(in_[1]) == 0x8b;
        if (gzip_ && inflateInit2(&z_, 16 + MAX_WBITS) != Z_OK)
            throw Error("zlib could not start");
    }
    ~Inflated()
    {
        if (gzip_)
            inflateEnd(&z_);
    }

    // Up to size bytes; 0 at the end.
    std::size_t next(char* out, std::size_t size)
    {
        std::size_t n = gzip_ ? inflated(out, size) : plain(out, size);
        total_ += n;
        // The bound is on bytes handed out, so a small compressed file that inflates past it fails
        // too.
        if (total_ > SitemapReader::kMaxBytes)
            throw Error("sitemap larger than " + std::to_string(SitemapReader::kMaxBytes >> 20) + " MiB");
        return n;
    }

private:
    std::size_t fill(std::size_t at)
    {
        std::size_t n = at;
        // Loops until the buffer is full or the source returns 0, so a short read from the source
        // does not end the data early.
        while (n < in_.size()) {
            const std::size_t got = source_(in_.data() + n, in_.size() - n);
            if (got == 0)
                break;
            n += got;
        }
        return n;
    }

    std::size_t plain(char* out, std::size_t size)
    {
        if (inPos_ == inLen_) {
            inLen_ = fill(0);
            inPos_ = 0;
        }
        const std::size_t n = std::min(size, inLen_ - inPos_);
        std::copy_n(in_.data() + inPos_, n, out);
        inPos_ += n;
        return n;
    }

    std::size_t inflated(char* out, std::size_t size)
    {
        z_.next_out = reinterpret_cast<Bytef*>(out);
        z_.avail_out = static_cast<uInt>(size);
        // Loops until at least one byte comes out, since inflate can consume input without output
        // and a 0 return would be taken as the end.
        while (z_.avail_out == size) {
            if (inPos_ == inLen_) {
                inLen_ = fill(0);
                inPos_ = 0;
                if (inLen_ == 0) {
                    // Input that runs out inside an unfinished member means the stream was cut
                    // short. After a finished member, it is the clean end.
                    if (!ended_)
                        throw Error("gzip data cut short");
                    return 0;
                }
            }
            // Input left after a member's end starts another member, as concatenated gzip files
            // allow.
            if (ended_) {
                // Another gzip member follows the one that ended.
                inflateReset(&z_);
                ended_ = false;
            }
            z_.next_in = reinterpret_cast<Bytef*>(in_.data() + inPos_);
            z_.avail_in = static_cast<uInt>(inLen_ - inPos_);
            const int rc = inflate(&z_, Z_NO_FLUSH);
            inPos_ = inLen_ - z_.avail_in;
            // Z_BUF_ERROR only means that no progress was possible with this input or output
            // space, and it is not fatal.
            if (rc == Z_STREAM_END)
                ended_ = true;
            else if (rc != Z_OK && rc != Z_BUF_ERROR)
                throw Error(std::string("gzip data broken: ") + (z_.msg ? z_.msg : "inflate failed"));
        }
        return size - z_.avail_out;
    }

    const ByteSource& source_;
    std::vector<char> in_;
    std::size_t inLen_ = 0, inPos_ = 0, total_ = 0;
    bool gzip_ = false, ended_ = false;
    z_stream z_{};
};

std::string_view trimmed(std::string_view s)
{
    const std::string_view space = " \t\r\n\f\v";
    const std::size_t b = s.find_first_not_of(space);
    if (b == std::string_view::npos)
        return {};
    return s.substr(b, s.find_last_not_of(space) - b + 1);
}

std::string_view localName(const XML_Char* name)
{
    std::string_view n(name);
    const std::size_t colon = n.rfind(':');
    return colon == std::string_view::npos ? n : n.substr(colon + 1);
}

// The XML form, on expat: only the path to each <loc> is kept.
class XmlSitemap {
public:
    explicit XmlSitemap(const SitemapReader::Found& found) : found_(found), parser_(XML_ParserCreate(nullptr))
    {
        XML_SetUserData(parser_, this);
        XML_SetElementHandler(parser_, &XmlSitemap::start, &XmlSitemap::end);
        XML_SetCharacterDataHandler(parser_, &XmlSitemap::text);
    }
    ~XmlSitemap() { XML_ParserFree(parser_); }

    // false once found said stop.
    bool feed(const char* bytes, std::size_t n, bool last)
    {
        // XML_StopParser makes XML_Parse report an error. The cases are told apart by what set the
        // stop: fail() leaves a message, and the callback leaves stopped_. Anything else is a real
        // parse error.
        if (XML_Parse(parser_, bytes, static_cast<int>(n), last) == XML_STATUS_ERROR) {
            if (!error_.empty())
                throw Error(error_);
            if (stopped_)
                return false;
            throw Error("sitemap XML broken at line " + std::to_string(XML_GetCurrentLineNumber(parser_)) + ": "
                        + XML_ErrorString(XML_GetErrorCode(parser_)));
        }
        return true;
    }

private:
    static void start(void* self, const XML_Char* name, const XML_Char**)
    {
        auto* s = static_cast<XmlSitemap*>(self);
        const std::string_view n = localName(name);
        // Only the local name is compared, so a namespace prefix is accepted. Depth 0 is the root,
        // 1 an entry (<url>, or <sitemap> in an index), and 2 its <loc>.
        if (s->depth_ == 0 && n != "urlset" && n != "sitemapindex") {
            s->fail("not a sitemap: its root is <" + std::string(name) + ">");
            return;
        }
        if (s->depth_ == 0)
            s->index_ = n == "sitemapindex";
        else if (s->depth_ == 1)
            s->inEntry_ = n == (s->index_ ? "sitemap" : "url");
        else if (s->depth_ == 2 && s->inEntry_ && n == "loc") {
            s->inLoc_ = true;
            s->loc_.clear();
        }
        ++s->depth_;
    }

    static void end(void* self, const XML_Char*)
    {
        auto* s = static_cast<XmlSitemap*>(self);
        // depth_ is lowered first, so the closing </loc> is seen at 2, the value depth_ had when
        // the <loc> opened.
        --s->depth_;
        if (s->depth_ == 2 && s->inLoc_) {
            s->inLoc_ = false;
            const std::string_view address = trimmed(s->loc_);
            // Each address goes to found together with whether it names another sitemap (from an
            // index) or a page.
            if (!address.empty() && !s->found_(address, s->index_)) {
                s->stopped_ = true;
                XML_StopParser(s->parser_, XML_FALSE);
            }
        }
    }

    static void text(void* self, const XML_Char* bytes, int n)
    {
        auto* s = static_cast<XmlSitemap*>(self);
        if (!s->inLoc_)
            return;
        // The text of one <loc> may arrive in several calls, so the bound applies to the joined
        // length.
        if (s->loc_.size() + n > SitemapReader::kMaxAddressBytes)
            s->fail("an address in the sitemap is longer than 2 MiB");
        else
            s->loc_.append(bytes, n);
    }

    void fail(std::string message)
    {
        error_ = std::move(message);
        XML_StopParser(parser_, XML_FALSE);
    }

    const SitemapReader::Found& found_;
    XML_Parser parser_;
    int depth_ = 0;
    bool index_ = false, inEntry_ = false, inLoc_ = false, stopped_ = false;
    std::string loc_;
    std::string error_;
};

// The text form: one address a line, blank lines skipped.
class TextSitemap {
public:
    explicit TextSitemap(const SitemapReader::Found& found) : found_(found) {}

    bool feed(const char* bytes, std::size_t n, bool last)
    {
        for (std::size_t i = 0; i < n; ++i) {
            // CR and LF each end a line, so CRLF gives an empty line between them, which flush
            // skips.
            if (bytes[i] == '\n' || bytes[i] == '\r') {
                if (!flush())
                    return false;
            } else if (line_.size() < SitemapReader::kMaxAddressBytes) {
                line_ += bytes[i];
            } else {
                // An overlong line is still read to its end, but it is then skipped without
                // calling found.
                tooLong_ = true;
            }
        }
        return !last || flush();
    }

private:
    bool flush()
    {
        const std::string_view address = trimmed(line_);
        const bool go = tooLong_ || address.empty() || found_(address, false);
        line_.clear();
        tooLong_ = false;
        return go;
    }

    const SitemapReader::Found& found_;
    std::string line_;
    bool tooLong_ = false;
};

} // namespace

void SitemapReader::read(const ByteSource& source, const Found& found)
{
    Inflated bytes(source);
    std::vector<char> piece(kPiece);
    std::size_t n = bytes.next(piece.data(), piece.size());
    std::string_view head(piece.data(), n);
    // The UTF-8 byte order mark is stripped only for the text form; the XML path feeds the whole
    // piece.
    if (head.starts_with("\xEF\xBB\xBF"))
        head.remove_prefix(3);
    const std::size_t first = head.find_first_not_of(" \t\r\n");
    // Only the first piece is sniffed. An empty source goes to the text reader and ends at once.
    if (first != std::string_view::npos && head[first] == '<') {
        XmlSitemap xml(found);
        while (true) {
            const bool last = n == 0;
            if (!xml.feed(piece.data(), n, last) || last)
                return;
            n = bytes.next(piece.data(), piece.size());
        }
    }
    TextSitemap text(found);
    while (true) {
        const bool last = n == 0;
        if (!text.feed(piece.data() + (head.data() - piece.data()), head.size(), last) || last)
            return;
        n = bytes.next(piece.data(), piece.size());
        head = std::string_view(piece.data(), n);
    }
}

} // namespace lt
