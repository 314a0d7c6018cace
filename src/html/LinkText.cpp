#include "html/LinkText.h"
#include "html/TextCodec.h"

namespace lt {

namespace {

using Doc = HtmlDocument;
using Node = HtmlDocument::Node;

// JavaScript's \s: WhiteSpace and LineTerminator.
bool jsBlank(char32_t c)
{
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
           c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000 || c == 0xFEFF;
}

// Collapses text as it comes, and stops taking it once the cut is decided:
// a link over a megabyte of text costs no more than one of a few words.
class Collapser {
public:
    explicit Collapser(int longest) : longest_(static_cast<std::size_t>(longest)) {}

    // False once more text would change nothing.
    bool add(std::string_view text)
    {
        for (std::size_t i = 0; i < text.size() && points_ <= longest_;) {
            const std::size_t at = i;
            const char32_t c = nextCodePoint(text, i);
            if (jsBlank(c)) {
                pendingBlank_ = !out_.empty();
                continue;
            }
            if (pendingBlank_) {
                out_ += ' ';
                ++units_;
                ++points_;
                pendingBlank_ = false;
            }
            out_.append(text.substr(at, i - at));
            units_ += c >= 0x10000 ? 2 : 1;
            ++points_;
        }
        return points_ <= longest_;
    }

    std::string take()
    {
        if (units_ <= longest_)
            return std::move(out_);
        // The first `longest` characters, a surrogate pair counting as one.
        std::size_t end = 0;
        for (std::size_t n = 0; n < longest_ && end < out_.size(); ++n)
            nextCodePoint(out_, end);
        out_.resize(end);
        while (!out_.empty() && out_.back() == ' ')
            out_.pop_back();
        return std::move(out_);
    }

private:
    std::size_t longest_;
    std::string out_;
    std::size_t units_ = 0;
    std::size_t points_ = 0;
    bool pendingBlank_ = false;
};

} // namespace

std::string linkText(HtmlDocument::Node link, int longest)
{
    Collapser text(longest);
    // In tree order, without recursion; a template's children are its
    // contents, no part of the document.
    Node n = Doc::firstChild(link);
    while (n) {
        if (Doc::isText(n) && !text.add(Doc::text(n)))
            break;
        if (Doc::isElement(n) && Doc::tag(n) != HtmlTag::Template && Doc::firstChild(n)) {
            n = Doc::firstChild(n);
            continue;
        }
        while (n != link && !Doc::next(n))
            n = Doc::parent(n);
        n = n == link ? nullptr : Doc::next(n);
    }
    return text.take();
}

std::string collapsedText(std::string_view text, int longest)
{
    Collapser c(longest);
    c.add(text);
    return c.take();
}

} // namespace lt
