#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

struct myhtml_tree;
struct myhtml_tree_node;

namespace lt {

// The elements whose names the reading of links and their texts looks at.
enum class HtmlTag : std::uint8_t {
    Other,
    A, Area, Base, Br, Meta, Script, Style, Template, Noscript, Iframe, Frame, Title, Head, Link,
    Basefont, Datalist, Noembed, Noframes, Param, Rp, Dialog, Details, Summary, Input, Textarea,
    Select, Option, Optgroup, Button, Img, Video, Audio, Canvas, Object, Embed, Meter, Progress, Svg, Math,
    // Elements the default style sheet lays out as blocks (or table parts).
    Block,
};

// A page parsed as the engine's HTML parser builds it: UTF-8 text in, the
// HTML5 tree out (implied elements, misnested tags through the adoption
// agency, foster parenting out of tables, template contents, SVG and
// MathML with their integration points, raw text elements, character
// references with and without ";") and scripting on, so a <noscript>'s
// content is text as the engine sees it.
//
// The parser is MyHTML (Debian's libmodest-dev), chosen over gumbo
// (libgumbo-dev) and libxml2 (libxml2-dev), measured on our corpus and on
// a 53 KB page of 323 links: MyHTML follows the HTML5 tree building rules
// and parses with scripting on, about 1.5 ms a page; gumbo follows the
// rules but only with scripting off (a <noscript>'s links would appear),
// about 5.4 ms; libxml2's HTML parser builds its own tree (no adoption
// agency, no foster parenting, no template), about 3 ms. One document is
// read by one thread.
class HtmlDocument {
public:
    using Node = const myhtml_tree_node*;

    explicit HtmlDocument(std::string_view utf8);
    ~HtmlDocument();
    HtmlDocument(const HtmlDocument&) = delete;
    HtmlDocument& operator=(const HtmlDocument&) = delete;

    Node root() const;
    bool quirks() const;

    static Node firstChild(Node n);
    static Node next(Node n);
    static Node parent(Node n);
    static bool isElement(Node n);
    static bool isText(Node n);
    // HTML elements only; Other for any other namespace (tag() sees SVG's
    // and MathML's roots as Svg and Math).
    static HtmlTag tag(Node n);
    static bool inHtml(Node n);
    static bool isSvg(Node n);
    static std::string_view text(Node n);
    // The element's local name, lower-case for HTML.
    static std::string_view name(Node n);
    static std::optional<std::string_view> attribute(Node n, std::string_view name);
    // Calls f(name, value) for each attribute until it returns false.
    template <typename F>
    static void forEachAttribute(Node n, F f);

private:
    static bool attributeAt(Node n, const void*& cursor, std::string_view& name, std::string_view& value);

    myhtml_tree* tree_ = nullptr;
};

template <typename F>
void HtmlDocument::forEachAttribute(Node n, F f)
{
    const void* cursor = nullptr;
    std::string_view name;
    std::string_view value;
    while (attributeAt(n, cursor, name, value)) {
        if (!f(name, value))
            return;
    }
}

} // namespace lt
