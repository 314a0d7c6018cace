#include "html/HtmlDocument.h"

#include "base/Error.h"

#include <array>
#include <myhtml/myhtml.h>
#include <string>

namespace lt {

namespace {

// One parser instance per thread, made on first use.
struct Parser {
    myhtml_t* myhtml = myhtml_create();
    Parser()
    {
        if (!myhtml || myhtml_init(myhtml, MyHTML_OPTIONS_PARSE_MODE_SINGLE, 1, 0) != MyHTML_STATUS_OK)
            throw Error("The HTML parser cannot start");
    }
    ~Parser() { myhtml_destroy(myhtml); }
    Parser(const Parser&) = delete;
    Parser& operator=(const Parser&) = delete;
};

myhtml_t* parser()
{
    thread_local Parser instance;
    return instance.myhtml;
}

struct TagName {
    const char* name;
    HtmlTag tag;
};

const TagName kTags[] = {
    {"a", HtmlTag::A},           {"area", HtmlTag::Area},         {"base", HtmlTag::Base},
    {"br", HtmlTag::Br},         {"meta", HtmlTag::Meta},         {"script", HtmlTag::Script},
    {"style", HtmlTag::Style},   {"template", HtmlTag::Template}, {"noscript", HtmlTag::Noscript},
    {"iframe", HtmlTag::Iframe}, {"frame", HtmlTag::Frame},       {"title", HtmlTag::Title},
    {"head", HtmlTag::Head},     {"link", HtmlTag::Link},         {"basefont", HtmlTag::Basefont},
    {"datalist", HtmlTag::Datalist}, {"noembed", HtmlTag::Noembed}, {"noframes", HtmlTag::Noframes},
    {"param", HtmlTag::Param},   {"rp", HtmlTag::Rp},             {"dialog", HtmlTag::Dialog},
    {"details", HtmlTag::Details}, {"summary", HtmlTag::Summary}, {"input", HtmlTag::Input},
    {"textarea", HtmlTag::Textarea}, {"select", HtmlTag::Select}, {"button", HtmlTag::Button},
    {"img", HtmlTag::Img},       {"video", HtmlTag::Video},       {"audio", HtmlTag::Audio},
    {"canvas", HtmlTag::Canvas}, {"object", HtmlTag::Object},     {"embed", HtmlTag::Embed},
    {"option", HtmlTag::Option}, {"optgroup", HtmlTag::Optgroup}, {"meter", HtmlTag::Meter},
    {"progress", HtmlTag::Progress},
};

// Laid out as blocks, list items or table parts by the default style sheet.
const char* const kBlocks[] = {
    "address", "article", "aside", "blockquote", "body", "caption", "center", "col", "colgroup", "dd",
    "dir", "div", "dl", "dt", "fieldset", "figcaption", "figure", "footer", "form", "frameset", "h1",
    "h2", "h3", "h4", "h5", "h6", "header", "hgroup", "hr", "html", "legend", "li", "listing", "main",
    "menu", "nav", "ol", "p", "plaintext", "pre", "section", "table", "tbody",
    "td", "tfoot", "th", "thead", "tr", "ul", "xmp",
};

// MyHTML's tag ids of the known tags mapped to ours, made once.
const std::array<HtmlTag, MyHTML_TAG_LAST_ENTRY>& tagTable()
{
    static const std::array<HtmlTag, MyHTML_TAG_LAST_ENTRY> table = [] {
        std::array<HtmlTag, MyHTML_TAG_LAST_ENTRY> t{};
        myhtml_tree_t* tree = myhtml_tree_create();
        myhtml_tree_init(tree, parser());
        const auto set = [&](const char* name, HtmlTag tag) {
            const myhtml_tag_id_t id = myhtml_tag_id_by_name(tree, name, std::char_traits<char>::length(name));
            if (id < t.size())
                t[id] = tag;
        };
        for (const TagName& n : kTags)
            set(n.name, n.tag);
        for (const char* name : kBlocks)
            set(name, HtmlTag::Block);
        myhtml_tree_destroy(tree);
        return t;
    }();
    return table;
}

myhtml_tree_node_t* mutableNode(HtmlDocument::Node n)
{
    return const_cast<myhtml_tree_node_t*>(n);
}

} // namespace

HtmlDocument::HtmlDocument(std::string_view utf8)
{
    tagTable();
    tree_ = myhtml_tree_create();
    if (!tree_ || myhtml_tree_init(tree_, parser()) != MyHTML_STATUS_OK)
        throw Error("The HTML parser cannot start");
    // Scripting on: the engine runs scripts, so <noscript> holds text.
    tree_->flags = static_cast<myhtml_tree_flags>(tree_->flags | MyHTML_TREE_FLAGS_SCRIPT);
    if (myhtml_parse(tree_, MyENCODING_UTF_8, utf8.data(), utf8.size()) != MyHTML_STATUS_OK) {
        myhtml_tree_destroy(tree_);
        throw Error("The page cannot be parsed");
    }
}

HtmlDocument::~HtmlDocument()
{
    myhtml_tree_destroy(tree_);
}

HtmlDocument::Node HtmlDocument::root() const
{
    return myhtml_tree_get_document(tree_);
}

bool HtmlDocument::quirks() const
{
    return tree_->compat_mode == MyHTML_TREE_COMPAT_MODE_QUIRKS;
}

HtmlDocument::Node HtmlDocument::firstChild(Node n)
{
    return n->child;
}

HtmlDocument::Node HtmlDocument::next(Node n)
{
    return n->next;
}

HtmlDocument::Node HtmlDocument::parent(Node n)
{
    return n->parent;
}

bool HtmlDocument::isElement(Node n)
{
    return n->tag_id != MyHTML_TAG__TEXT && n->tag_id != MyHTML_TAG__COMMENT && n->tag_id != MyHTML_TAG__DOCTYPE &&
           n->tag_id != MyHTML_TAG__UNDEF;
}

bool HtmlDocument::isText(Node n)
{
    return n->tag_id == MyHTML_TAG__TEXT;
}

HtmlTag HtmlDocument::tag(Node n)
{
    if (n->ns != MyHTML_NAMESPACE_HTML) {
        if (n->ns == MyHTML_NAMESPACE_SVG && n->tag_id == MyHTML_TAG_SVG)
            return HtmlTag::Svg;
        if (n->ns == MyHTML_NAMESPACE_MATHML && n->tag_id == MyHTML_TAG_MATH)
            return HtmlTag::Math;
        return HtmlTag::Other;
    }
    const auto& table = tagTable();
    return n->tag_id < table.size() ? table[n->tag_id] : HtmlTag::Other;
}

bool HtmlDocument::inHtml(Node n)
{
    return n->ns == MyHTML_NAMESPACE_HTML;
}

bool HtmlDocument::isSvg(Node n)
{
    return n->ns == MyHTML_NAMESPACE_SVG;
}

std::string_view HtmlDocument::text(Node n)
{
    std::size_t length = 0;
    const char* data = myhtml_node_text(mutableNode(n), &length);
    return data ? std::string_view(data, length) : std::string_view();
}

std::string_view HtmlDocument::name(Node n)
{
    std::size_t length = 0;
    const char* data = myhtml_tag_name_by_id(n->tree, n->tag_id, &length);
    return data ? std::string_view(data, length) : std::string_view();
}

std::optional<std::string_view> HtmlDocument::attribute(Node n, std::string_view name)
{
    std::optional<std::string_view> found;
    forEachAttribute(n, [&](std::string_view key, std::string_view value) {
        if (key != name)
            return true;
        found = value;
        return false;
    });
    return found;
}

bool HtmlDocument::attributeAt(Node n, const void*& cursor, std::string_view& name, std::string_view& value)
{
    auto* attr = cursor ? myhtml_attribute_next(static_cast<myhtml_tree_attr_t*>(const_cast<void*>(cursor)))
                        : myhtml_node_attribute_first(mutableNode(n));
    if (!attr)
        return false;
    cursor = attr;
    std::size_t keyLength = 0;
    std::size_t valueLength = 0;
    const char* key = myhtml_attribute_key(attr, &keyLength);
    const char* val = myhtml_attribute_value(attr, &valueLength);
    name = key ? std::string_view(key, keyLength) : std::string_view();
    value = val ? std::string_view(val, valueLength) : std::string_view();
    return true;
}

} // namespace lt
