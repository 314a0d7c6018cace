/*
 * Finds the encoding a page's meta tags declare by scanning its raw bytes with a small tokenizer,
 * before any decoding. prescanMetaCharset runs one Prescan, whose run() loop jumps from one '<' to
 * the next. It hands tags to readTag and readAttributes, skips comments, declarations and raw-text
 * bodies, and asks metaEncoding about each meta start tag; metaEncoding relies on charsetInContent
 * and encodingForLabel. All the helpers move the one shared cursor pos_, and set it to one past
 * the end of the input when the input runs out, which run() takes as the end of the search.
 */
#include "html/MetaPrescan.h"
#include "html/EncodingLabels.h"

#include <string>
#include <utility>
#include <vector>

namespace lt {

namespace {

// Once the scan has left the head, it goes on only while the cursor is below this many bytes.
constexpr std::size_t kBytesToCheck = 1024;

bool space(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

bool letter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

char lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}

bool equalsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

// One tag as the prescan reads it: a lower-cased name, and for a start tag only, its attributes,
// the first of each name kept.
struct Tag {
    std::string name;
    bool end = false;
    std::vector<std::pair<std::string, std::string>> attributes;
};

class Prescan {
public:
    explicit Prescan(std::string_view s) : s_(s) {}
    std::optional<std::string_view> run();

private:
    // Reads the tag whose "<" is at pos_; false when the input ends in it.
    bool readTag(Tag& tag);
    void readAttributes(Tag& tag);
    void skipComment();
    void skipTo(char c);
    // Skips the text of an element read as text, up to its end tag.
    void skipText(std::string_view name);
    std::optional<std::string_view> metaEncoding(const Tag& tag) const;

    std::string_view s_;
    std::size_t pos_ = 0;
};

// The caller has checked that a byte follows the '<', so s_[pos_ + 1] is in range.
bool Prescan::readTag(Tag& tag)
{
    std::size_t i = pos_ + 1;
    tag.end = s_[i] == '/';
    if (tag.end)
        ++i;
    while (i < s_.size() && !space(s_[i]) && s_[i] != '/' && s_[i] != '>')
        tag.name += lower(s_[i++]);
    pos_ = i;
    readAttributes(tag);
    // readAttributes leaves pos_ at s_.size() + 1 when the input ends inside the tag, so this is
    // false exactly then.
    return pos_ <= s_.size();
}

void Prescan::readAttributes(Tag& tag)
{
    std::size_t& i = pos_;
    for (;;) {
        while (i < s_.size() && (space(s_[i]) || s_[i] == '/'))
            ++i;
        if (i >= s_.size()) {
            i = s_.size() + 1;
            return;
        }
        if (s_[i] == '>') {
            ++i;
            return;
        }
        // The first byte starts a name whatever it is, even '=', so "<meta =x>" yields an
        // attribute named "=" rather than stopping.
        std::string name(1, lower(s_[i++]));
        while (i < s_.size() && !space(s_[i]) && s_[i] != '/' && s_[i] != '>' && s_[i] != '=')
            name += lower(s_[i++]);
        while (i < s_.size() && space(s_[i]))
            ++i;
        std::string value;
        if (i < s_.size() && s_[i] == '=') {
            ++i;
            while (i < s_.size() && space(s_[i]))
                ++i;
            if (i < s_.size() && (s_[i] == '"' || s_[i] == '\'')) {
                const char quote = s_[i++];
                const std::size_t close = s_.find(quote, i);
                // An unclosed quote swallows the rest of the input, which ends the tag and the
                // scan.
                if (close == std::string_view::npos) {
                    i = s_.size() + 1;
                    return;
                }
                value.assign(s_.substr(i, close - i));
                i = close + 1;
            } else {
                while (i < s_.size() && !space(s_[i]) && s_[i] != '>')
                    value += s_[i++];
            }
        }
        // Only the first of repeated names counts: for <meta charset=x charset=y>, "x" is kept.
        bool repeated = false;
        for (const auto& a : tag.attributes)
            repeated = repeated || a.first == name;
        if (!repeated && !tag.end)
            tag.attributes.emplace_back(std::move(name), std::move(value));
    }
}

void Prescan::skipComment()
{
    // pos_ is at "<!--"; "<!-->" and "<!--->" end at once.
    std::size_t i = pos_ + 4;
    // Here i is at most s_.size(), because "<!--" matched at pos_, so these compares cannot run
    // past the input.
    if (s_.compare(i, 1, ">") == 0) {
        pos_ = i + 1;
        return;
    }
    if (s_.compare(i, 2, "->") == 0) {
        pos_ = i + 2;
        return;
    }
    for (; i < s_.size(); ++i) {
        if (s_.compare(i, 3, "-->") == 0) {
            pos_ = i + 3;
            return;
        }
        if (s_.compare(i, 4, "--!>") == 0) {
            pos_ = i + 4;
            return;
        }
    }
    pos_ = s_.size() + 1;
}

void Prescan::skipTo(char c)
{
    const std::size_t at = s_.find(c, pos_);
    pos_ = at == std::string_view::npos ? s_.size() + 1 : at + 1;
}

void Prescan::skipText(std::string_view name)
{
    for (std::size_t i = pos_; i + 2 + name.size() <= s_.size(); ++i) {
        if (s_[i] != '<' || s_[i + 1] != '/' || !equalsNoCase(s_.substr(i + 2, name.size()), name))
            continue;
        const std::size_t after = i + 2 + name.size();
        // The name must end there: "</scripts" does not close a script. pos_ stays on the '<', so
        // run() reads the end tag next.
        if (after == s_.size() || space(s_[after]) || s_[after] == '/' || s_[after] == '>') {
            pos_ = i;
            return;
        }
    }
    pos_ = s_.size() + 1;
}

std::optional<std::string_view> Prescan::metaEncoding(const Tag& tag) const
{
    bool pragma = false;
    bool fromCharset = false;
    std::string charset;
    // Attributes are taken in document order, and the first charset or content attribute decides
    // the label. A content value counts only with http-equiv="Content-Type"; a charset attribute
    // counts alone.
    for (const auto& [name, value] : tag.attributes) {
        if (name == "http-equiv") {
            pragma = pragma || equalsNoCase(value, "content-type");
        } else if (charset.empty()) {
            if (name == "charset") {
                charset = value;
                fromCharset = true;
            } else if (name == "content") {
                charset = std::string(charsetInContent(value));
            }
        }
    }
    // An unknown label gives nullopt, so the scan goes on to the next meta.
    if (charset.empty() || !(fromCharset || pragma))
        return std::nullopt;
    return encodingForLabel(charset);
}

std::optional<std::string_view> Prescan::run()
{
    bool inHead = true;
    while (pos_ < s_.size()) {
        const std::size_t lt = s_.find('<', pos_);
        if (lt == std::string_view::npos || lt + 1 >= s_.size())
            return std::nullopt;
        // Text before this tag lies after the head; the scan stops if that text reaches byte 1024.
        if (lt > pos_ && !inHead && lt >= kBytesToCheck)
            return std::nullopt;
        pos_ = lt;
        const char next = s_[lt + 1];
        if (next == '!') {
            if (s_.compare(lt, 4, "<!--") == 0)
                skipComment();
            else
                skipTo('>');
        } else if (next == '?') {
            skipTo('>');
        } else if (letter(next) || (next == '/' && lt + 2 < s_.size() && letter(s_[lt + 2]))) {
            Tag tag;
            if (!readTag(tag))
                return std::nullopt;
            if (!tag.end) {
                if (tag.name == "meta") {
                    if (auto encoding = metaEncoding(tag))
                        return encoding;
                }
                // Only start tags skip their text; an end tag such as </title> is read and
                // dropped.
                if (tag.name == "title" || tag.name == "textarea" || tag.name == "script" || tag.name == "style" ||
                    tag.name == "xmp" || tag.name == "iframe" || tag.name == "noembed" || tag.name == "noframes")
                    skipText(tag.name);
                else if (tag.name == "plaintext")
                    return std::nullopt;
            }
            // End tags of these names, for example </script>, keep the scan in the head, but
            // </head> and </html> end it.
            static const char* const headTags[] = {"script", "noscript", "style", "link", "meta",
                                                   "object", "title",    "base"};
            bool allowed = !tag.end && (tag.name == "html" || tag.name == "head");
            for (const char* name : headTags)
                allowed = allowed || tag.name == name;
            if (!allowed)
                inHead = false;
        } else if (next == '/') {
            // "</>" is nothing; "</" and anything else a comment to ">".
            skipTo('>');
        } else {
            // A '<' followed by anything else is plain text; the scan looks for the next '<' one
            // byte on.
            pos_ = lt + 1;
            continue;
        }
        // A helper that ran out of input set pos_ to s_.size() + 1.
        if (pos_ > s_.size())
            return std::nullopt;
        if (!inHead && pos_ >= kBytesToCheck)
            return std::nullopt;
    }
    return std::nullopt;
}

} // namespace

std::optional<std::string_view> prescanMetaCharset(std::string_view bytes)
{
    return Prescan(bytes).run();
}

// Returns a view into the given value, so it lives as long as that value does.
std::string_view charsetInContent(std::string_view value)
{
    std::size_t pos = 0;
    while (pos < value.size()) {
        std::size_t found = std::string_view::npos;
        for (std::size_t i = pos; i + 7 <= value.size(); ++i) {
            if (equalsNoCase(value.substr(i, 7), "charset")) {
                found = i;
                break;
            }
        }
        if (found == std::string_view::npos)
            break;
        pos = found + 7;
        // Every byte up to and including ' ' counts as a blank here, including all control bytes.
        while (pos < value.size() && static_cast<unsigned char>(value[pos]) <= ' ')
            ++pos;
        // "charset" without '=' is skipped, and the search resumes after it: "charsets;
        // charset=gbk" still finds "gbk".
        if (pos >= value.size() || value[pos] != '=')
            continue;
        ++pos;
        while (pos < value.size() && static_cast<unsigned char>(value[pos]) <= ' ')
            ++pos;
        char quote = 0;
        if (pos < value.size() && (value[pos] == '"' || value[pos] == '\''))
            quote = value[pos++];
        // A value that ends right after '=', or right after a quote, gives empty.
        if (pos == value.size())
            break;
        std::size_t end = pos;
        while (end < value.size() &&
               (quote ? value[end] != quote
                      : static_cast<unsigned char>(value[end]) > ' ' && value[end] != '"' && value[end] != '\'' &&
                            value[end] != ';'))
            ++end;
        // An unclosed quote gives empty: "charset='gbk" names nothing.
        if (quote && end == value.size())
            break;
        // Unquoted, the label ends at a blank, a quote or ';': "charset=gbk; x" gives "gbk".
        return value.substr(pos, end - pos);
    }
    return {};
}

} // namespace lt
