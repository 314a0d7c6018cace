#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

struct myhtml_tree;
struct myhtml_tree_node;

namespace lt {

// The elements whose names the reading of links looks at.
enum class HtmlTag : std::uint8_t {
    Other,
    A, Area, Base, Meta, Script, Template, Iframe, Frame, Object, Embed,
};

// A page parsed as the engine's HTML parser builds it: UTF-8 text in, the
// HTML5 tree out (implied elements, misnested tags through the adoption
// agency, foster parenting out of tables, template contents, SVG and
// MathML with their integration points, raw text elements, character
// references with and without ";") and scripting on, so a <noscript>'s
// content is text as the engine sees it.
//
// Its depth is bounded as the engine bounds it: an element (or comment)
// inserted while more than kMostDepth elements are open is attached to the
// parent of the current node, so none stands deeper than kMostDepth + 1.
// The engine's cost grows with the square of the open elements; here past
// kMostOpen of them, the start tags of plain containers (div, span, p, b,
// ...) and their end tags make no element (their text goes to the element
// open there; in a link, its first element is made), so that a token costs
// at most some kMostOpen steps, and a page of any depth parses in time
// linear in its size. Below kMostOpen open elements the tree is the
// engine's. The page is parsed kChunkBytes at a time, and late() asked
// before each: a parse that is late stops there.
//
// The parser is MyHTML (Debian's libmodest-dev), chosen over gumbo
// (libgumbo-dev) and libxml2's HTML parser (libxml2-dev) on html_bench:
// - on the corpus of the engine tests, MyHTML finds the links the engine
//   finds (24 of tree.html, 27 of quirks.html); gumbo parses with
//   scripting off only, so a <noscript>'s links appear (26); libxml2 does
//   not build the HTML5 tree (no foreign content, adoption agency or
//   foster parenting: 33 and 22);
// - a 55 KB page of 323 links parses and is walked in 0.5-0.9 ms of CPU
//   with MyHTML, 1.2-1.8 ms with libxml2, 2.6-3.5 ms with gumbo.
// One document is read by one thread.
class HtmlDocument {
public:
    using Node = const myhtml_tree_node*;

    static constexpr std::size_t kMostDepth = 512;
    static constexpr std::size_t kMostOpen = 1024;
    static constexpr std::size_t kChunkBytes = 1 << 20;

    // Raises lt::Error when the page cannot be parsed, or was late.
    explicit HtmlDocument(std::string_view utf8, const std::function<bool()>& late = {});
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
    // HTML elements only; Other for any other namespace.
    static HtmlTag tag(Node n);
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
