#include "html/HtmlDocument.h"

#include "base/Error.h"

#include <algorithm>
#include <array>
#include <myhtml/myhtml.h>
#include <myhtml/tree.h>
#include <string>
#include <vector>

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
    {"meta", HtmlTag::Meta},     {"script", HtmlTag::Script},     {"template", HtmlTag::Template},
    {"iframe", HtmlTag::Iframe}, {"frame", HtmlTag::Frame},       {"object", HtmlTag::Object},
    {"embed", HtmlTag::Embed},
};

// Containers whose start tag in a body does nothing but open the element
// (closing an open p first, or noting a formatting element): past
// kMostOpen open elements they make none.
const char* const kPlainContainers[] = {
    "abbr", "address", "article", "aside", "b", "bdi", "bdo", "big", "blockquote", "center", "cite", "code",
    "details", "dfn", "dialog", "dir", "div", "dl", "em", "fieldset", "figcaption", "figure", "font", "footer",
    "header", "hgroup", "i", "kbd", "label", "main", "mark", "menu", "nav", "ol", "p", "q", "s", "samp",
    "section", "small", "span", "strike", "strong", "sub", "summary", "sup", "time", "tt", "u", "ul", "var",
};

struct TagTables {
    std::array<HtmlTag, MyHTML_TAG_LAST_ENTRY> tags{};
    std::array<bool, MyHTML_TAG_LAST_ENTRY> plain{};
};

// MyHTML's tag ids of the known tags mapped to ours, made once.
const TagTables& tagTables()
{
    static const TagTables tables = [] {
        TagTables t;
        myhtml_tree_t* tree = myhtml_tree_create();
        myhtml_tree_init(tree, parser());
        const auto id = [&](const char* name) {
            return myhtml_tag_id_by_name(tree, name, std::char_traits<char>::length(name));
        };
        for (const TagName& n : kTags)
            if (const myhtml_tag_id_t i = id(n.name); i < t.tags.size())
                t.tags[i] = n.tag;
        for (const char* name : kPlainContainers)
            if (const myhtml_tag_id_t i = id(name); i < t.plain.size())
                t.plain[i] = true;
        myhtml_tree_destroy(tree);
        return t;
    }();
    return tables;
}

// What the tree building keeps beside MyHTML's own state.
struct Bounds {
    // Plain containers opened past kMostOpen, which made no element, in the
    // order of their start tags: an end tag that closes the last of them
    // makes none either.
    std::vector<myhtml_tag_id_t> unmade;
};

bool plainContainer(myhtml_tag_id_t id)
{
    const auto& plain = tagTables().plain;
    // Ids past the table are names MyHTML does not know: custom elements.
    return id >= plain.size() || plain[id];
}

// Before MyHTML builds the tree for a token.
void* beforeToken(myhtml_tree_t* tree, myhtml_token_node_t* token, void* context)
{
    auto* bounds = static_cast<Bounds*>(context);
    if (token->tag_id <= MyHTML_TAG__DOCTYPE || token->tag_id == MyHTML_TAG__END_OF_FILE)
        return context;
    if (token->type & MyHTML_TOKEN_TYPE_CLOSE) {
        if (!bounds->unmade.empty() && bounds->unmade.back() == token->tag_id) {
            bounds->unmade.pop_back();
            // A comment is the one token that leaves no trace here.
            token->tag_id = MyHTML_TAG__COMMENT;
        }
        return context;
    }
    const myhtml_tree_list_t* open = tree->open_elements;
    if (open->length < HtmlDocument::kMostOpen || tree->insert_mode != MyHTML_INSERTION_MODE_IN_BODY
        || !plainContainer(token->tag_id))
        return context;
    // In a link, the first element is made: the engine attaches it beside
    // the link, with the text it holds, which is then not the link's.
    const myhtml_tree_node_t* current = open->list[open->length - 1];
    if (current->ns != MyHTML_NAMESPACE_HTML || current->tag_id == MyHTML_TAG_A)
        return context;
    bounds->unmade.push_back(token->tag_id);
    token->tag_id = MyHTML_TAG__COMMENT;
    return context;
}

// After MyHTML put a node where it goes: past kMostDepth open elements the
// engine attaches what it inserts to the parent of the current node.
void inserted(myhtml_tree_t* tree, myhtml_tree_node_t* node, void*)
{
    if (node->tag_id == MyHTML_TAG__TEXT)
        return;
    const myhtml_tree_list_t* open = tree->open_elements;
    if (open->length <= HtmlDocument::kMostDepth)
        return;
    myhtml_tree_node_t* current = open->list[open->length - 1];
    // Foster parenting and the adoption agency put nodes elsewhere.
    if (node->parent != current || !current->parent)
        return;
    myhtml_tree_node_remove(node);
    myhtml_tree_node_add_child(current->parent, node);
}

myhtml_tree_node_t* mutableNode(HtmlDocument::Node n)
{
    return const_cast<myhtml_tree_node_t*>(n);
}

} // namespace

HtmlDocument::HtmlDocument(std::string_view utf8, const std::function<bool()>& late)
{
    tagTables();
    tree_ = myhtml_tree_create();
    if (!tree_ || myhtml_tree_init(tree_, parser()) != MyHTML_STATUS_OK)
        throw Error("The HTML parser cannot start");
    // Scripting on: the engine runs scripts, so <noscript> holds text.
    tree_->flags = static_cast<myhtml_tree_flags>(tree_->flags | MyHTML_TREE_FLAGS_SCRIPT);
    myhtml_encoding_set(tree_, MyENCODING_UTF_8);
    Bounds bounds;
    myhtml_callback_before_token_done_set(tree_, beforeToken, &bounds);
    myhtml_callback_tree_node_insert_set(tree_, inserted, nullptr);
    mystatus_t status = MyHTML_STATUS_OK;
    bool given = false;
    for (std::size_t at = 0; at < utf8.size() && status == MyHTML_STATUS_OK; at += kChunkBytes) {
        if (late && late()) {
            given = true;
            break;
        }
        status = myhtml_parse_chunk(tree_, utf8.data() + at, std::min(kChunkBytes, utf8.size() - at));
    }
    if (!given && status == MyHTML_STATUS_OK)
        status = myhtml_parse_chunk_end(tree_);
    myhtml_callback_before_token_done_set(tree_, nullptr, nullptr);
    myhtml_callback_tree_node_insert_set(tree_, nullptr, nullptr);
    if (given || status != MyHTML_STATUS_OK) {
        myhtml_tree_destroy(tree_);
        throw Error(given ? "The page was not parsed in its time" : "The page cannot be parsed");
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
    if (n->ns != MyHTML_NAMESPACE_HTML)
        return HtmlTag::Other;
    const auto& table = tagTables().tags;
    return n->tag_id < table.size() ? table[n->tag_id] : HtmlTag::Other;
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
