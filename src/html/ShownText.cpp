/*
 * Computes the text a link shows once laid out, close to its element's innerText, and collapses
 * it. ShownText::of asks rendering(), which walks the link's ancestors, how the link is laid out.
 * A shown link's text comes from appendInnerText, which calls appendSvgText for SVG images; a link
 * skipped inside a closed details gives none; a link that is not rendered gives its textContent.
 * notDisplayed, replaced and block stand in for the default style sheet, and collapse turns each
 * run of JavaScript blanks, including the newlines added around blocks, into one space before
 * cutting the result.
 */
#include "html/ShownText.h"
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

bool hasAttribute(Node n, std::string_view name)
{
    return Doc::attribute(n, name).has_value();
}

char lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}

// A style attribute whose last display declaration is none.
bool styledNone(Node n)
{
    const auto style = Doc::attribute(n, "style");
    if (!style)
        return false;
    // Lower-cased first, so "DISPLAY: NONE" matches as well.
    std::string css;
    for (const char c : *style)
        css += lower(c);
    bool none = false;
    std::size_t at = 0;
    // Each declaration found overwrites the answer, so the last one wins: "display:none;
    // display:block" is not none.
    while ((at = css.find("display", at)) != std::string::npos) {
        std::size_t i = at + 7;
        at = i;
        while (i < css.size() && (css[i] == ' ' || css[i] == '\t' || css[i] == '\n'))
            ++i;
        // Where "display" is not followed by a colon, this occurrence is passed over and the
        // search moves on.
        if (i >= css.size() || css[i] != ':')
            continue;
        const std::size_t end = css.find(';', i);
        // The value runs to the next ';', or to the end of the attribute; "!important" is cut off
        // before the value is compared.
        std::string value = css.substr(i + 1, end == std::string::npos ? std::string::npos : end - i - 1);
        const std::size_t bang = value.find('!');
        if (bang != std::string::npos)
            value.resize(bang);
        const std::size_t first = value.find_first_not_of(" \t\n\r\f");
        const std::size_t last = value.find_last_not_of(" \t\n\r\f");
        none = first != std::string::npos && value.substr(first, last - first + 1) == "none";
    }
    return none;
}

// An element the default style sheet (or its own style attribute) does
// not display, with all it holds.
bool notDisplayed(Node n)
{
    if (!Doc::isElement(n))
        return false;
    // The hidden attribute and an inline display:none apply only to HTML and SVG elements, not to
    // MathML.
    if ((Doc::inHtml(n) || Doc::isSvg(n)) && (hasAttribute(n, "hidden") || styledNone(n)))
        return true;
    switch (Doc::tag(n)) {
    case HtmlTag::Head:
    case HtmlTag::Title:
    case HtmlTag::Script:
    case HtmlTag::Style:
    case HtmlTag::Template:
    case HtmlTag::Noscript:
    case HtmlTag::Noembed:
    case HtmlTag::Noframes:
    case HtmlTag::Datalist:
    case HtmlTag::Param:
    case HtmlTag::Rp:
    case HtmlTag::Area:
    case HtmlTag::Base:
    case HtmlTag::Meta:
    case HtmlTag::Link:
    case HtmlTag::Basefont:
        return true;
    case HtmlTag::Dialog:
        // A dialog is shown only while it has an open attribute.
        return !hasAttribute(n, "open");
    default:
        return false;
    }
}

// An element whose children are not laid out as its content.
bool replaced(HtmlTag tag)
{
    switch (tag) {
    case HtmlTag::Img:
    case HtmlTag::Input:
    case HtmlTag::Textarea:
    case HtmlTag::Video:
    case HtmlTag::Audio:
    case HtmlTag::Canvas:
    case HtmlTag::Iframe:
    case HtmlTag::Embed:
    case HtmlTag::Meter:
    case HtmlTag::Progress:
        return true;
    default:
        return false;
    }
}

// Laid out on lines of their own.
bool block(HtmlTag tag)
{
    switch (tag) {
    case HtmlTag::Block:
    case HtmlTag::Details:
    case HtmlTag::Summary:
    case HtmlTag::Dialog:
    case HtmlTag::Select:
    case HtmlTag::Option:
        return true;
    default:
        return false;
    }
}

// The summary that a closed details shows: its first summary child.
Node shownSummary(Node details)
{
    for (Node c = Doc::firstChild(details); c; c = Doc::next(c)) {
        if (Doc::tag(c) == HtmlTag::Summary)
            return c;
    }
    return nullptr;
}

enum class Rendering { Shown, Skipped, NotRendered };

// How the engine lays a link out: shown; inside a closed details, laid out
// but skipped (its innerText is empty); or not rendered at all.
Rendering rendering(Node link)
{
    Node child = nullptr;
    Rendering result = Rendering::Shown;
    // child trails n by one step up, so at each details it is the ancestor on the link's path
    // directly below it; at the link itself it is null.
    for (Node n = link; n; child = n, n = Doc::parent(n)) {
        if (!Doc::isElement(n))
            continue;
        if (notDisplayed(n))
            return Rendering::NotRendered;
        const HtmlTag tag = Doc::tag(n);
        // A replaced element that is the link itself still lays out its own text; only a replaced
        // ancestor hides it.
        if (n != link && replaced(tag))
            return Rendering::NotRendered;
        // The walk does not stop at a closed details: an ancestor above it that is not displayed
        // still yields NotRendered.
        if (tag == HtmlTag::Details && !hasAttribute(n, "open") && (!child || child != shownSummary(n)))
            result = Rendering::Skipped;
    }
    return result;
}

// textContent: every text node, whether or not it is displayed, but none of a template's contents.
void appendTextContent(Node n, std::string& out)
{
    for (Node c = Doc::firstChild(n); c; c = Doc::next(c)) {
        if (Doc::isText(c))
            out.append(Doc::text(c));
        else if (Doc::isElement(c) && Doc::tag(c) != HtmlTag::Template)
            appendTextContent(c, out);
    }
}

void appendInnerText(Node n, std::string& out);

// An SVG image shows the text of its <text> elements (and the HTML of its
// foreignObjects), each on a line of its own.
void appendSvgText(Node n, bool inText, std::string& out)
{
    // These SVG elements and their subtrees are never drawn as text.
    static const std::string_view kUnshown[] = {"title", "desc", "metadata", "style", "script", "defs", "symbol",
                                                "clipPath", "mask", "pattern", "marker", "linearGradient",
                                                "radialGradient", "filter"};
    for (Node c = Doc::firstChild(n); c; c = Doc::next(c)) {
        if (Doc::isText(c)) {
            // Text in an SVG image counts only inside a <text> element; inText carries that down
            // through nested groups.
            if (inText)
                out.append(Doc::text(c));
            continue;
        }
        if (!Doc::isElement(c) || !Doc::isSvg(c) || notDisplayed(c))
            continue;
        const std::string_view name = Doc::name(c);
        bool unshown = false;
        for (const std::string_view u : kUnshown)
            unshown = unshown || name == u;
        if (unshown)
            continue;
        if (name == "text" || name == "foreignObject") {
            out += '\n';
            if (name == "text")
                appendSvgText(c, true, out);
            else
                appendInnerText(c, out);
            out += '\n';
        } else {
            appendSvgText(c, inText, out);
        }
    }
}

void appendInnerText(Node n, std::string& out)
{
    Node summary = nullptr;
    // A closed details shows only its first summary child: its own text nodes and every other
    // child are dropped.
    const bool closedDetails = Doc::tag(n) == HtmlTag::Details && !hasAttribute(n, "open");
    if (closedDetails)
        summary = shownSummary(n);
    for (Node c = Doc::firstChild(n); c; c = Doc::next(c)) {
        if (Doc::isText(c)) {
            if (!closedDetails)
                out.append(Doc::text(c));
            continue;
        }
        if (!Doc::isElement(c) || notDisplayed(c) || (closedDetails && c != summary))
            continue;
        const HtmlTag tag = Doc::tag(c);
        if (tag == HtmlTag::Br) {
            out += '\n';
        } else if (replaced(tag)) {
            continue;
        } else if (tag == HtmlTag::Optgroup) {
            out += '\n';
        } else if (tag == HtmlTag::Svg) {
            out += '\n';
            appendSvgText(c, false, out);
            out += '\n';
        } else if (block(tag)) {
            out += '\n';
            appendInnerText(c, out);
            out += '\n';
        } else {
            appendInnerText(c, out);
        }
    }
}

} // namespace

std::string ShownText::of(HtmlDocument::Node link) const
{
    std::string text;
    switch (rendering(link)) {
    case Rendering::Shown:
        appendInnerText(link, text);
        break;
    // A link skipped inside a closed details still has a layout box, but its innerText is empty.
    case Rendering::Skipped:
        break;
    // An element that is not rendered has an innerText equal to its textContent.
    case Rendering::NotRendered:
        appendTextContent(link, text);
        break;
    }
    return collapse(text, longest_);
}

std::string ShownText::collapse(std::string_view text, int longest)
{
    std::string out;
    out.reserve(text.size());
    bool pendingBlank = false;
    std::size_t units = 0;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t at = i;
        const char32_t c = nextCodePoint(text, i);
        if (jsBlank(c)) {
            // A blank only marks a space as pending. It is written before the next visible
            // character, so leading and trailing blanks vanish: "\n a \n\n b " gives "a b".
            pendingBlank = !out.empty();
            continue;
        }
        if (pendingBlank) {
            out += ' ';
            ++units;
            pendingBlank = false;
        }
        out.append(text.substr(at, i - at));
        units += c >= 0x10000 ? 2 : 1;
    }
    // The length is counted in UTF-16 units, but the cut below is made in code points. With
    // longest 3, "ab 😀" counts 5 units and is cut to "ab ", then trimmed to "ab".
    if (units <= static_cast<std::size_t>(longest))
        return out;
    // The first `longest` characters, a surrogate pair counting as one.
    std::size_t end = 0;
    for (int n = 0; n < longest && end < out.size(); ++n)
        nextCodePoint(out, end);
    out.resize(end);
    // A cut that ends on the space between two words would leave it trailing.
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
    return out;
}

} // namespace lt
