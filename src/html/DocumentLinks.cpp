#include "html/DocumentLinks.h"

#include "html/ContentType.h"
#include "html/DocumentEncoding.h"
#include "html/HtmlDocument.h"
#include "html/EncodingGuess.h"
#include "html/LinkText.h"
#include "html/TextCodec.h"
#include "html/Url.h"

#include <cstdint>
#include <cstdio>

namespace lt {

namespace {

using Doc = HtmlDocument;
using Node = HtmlDocument::Node;

bool htmlSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

std::string_view stripHtmlSpaces(std::string_view s)
{
    while (!s.empty() && htmlSpace(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && htmlSpace(s.back()))
        s.remove_suffix(1);
    return s;
}

bool equalsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

// A <script> the engine runs: no type (or an empty one) and a JavaScript
// language or none, a JavaScript MIME type, or a module.
bool engineRuns(Node script)
{
    static const char* const kJavaScriptTypes[] = {
        "application/ecmascript", "application/javascript", "application/x-ecmascript",
        "application/x-javascript", "text/ecmascript", "text/javascript", "text/javascript1.0",
        "text/javascript1.1", "text/javascript1.2", "text/javascript1.3", "text/javascript1.4",
        "text/javascript1.5", "text/jscript", "text/livescript", "text/x-ecmascript", "text/x-javascript",
        "module",
    };
    const auto type = Doc::attribute(script, "type");
    if (!type) {
        const auto language = Doc::attribute(script, "language");
        if (!language || language->empty())
            return true;
        static const char* const kLanguages[] = {"javascript", "javascript1.0", "javascript1.1", "javascript1.2",
                                                 "javascript1.3", "javascript1.4", "javascript1.5",
                                                 "javascript1.6", "javascript1.7", "livescript", "ecmascript",
                                                 "jscript"};
        for (const char* l : kLanguages) {
            if (equalsNoCase(*language, l))
                return true;
        }
        return false;
    }
    const std::string_view t = stripHtmlSpaces(*type);
    if (t.empty())
        return true;
    for (const char* known : kJavaScriptTypes) {
        if (equalsNoCase(t, known))
            return true;
    }
    return false;
}

// One thing of the page that would run, for its fingerprint: an address
// (resolved against the base once it is known) or a text as it stands.
struct Runner {
    char kind;
    bool address;
    std::string text;
};

struct Scan {
    Node base = nullptr;
    std::vector<Node> links;
    std::optional<std::string> runs;
    std::vector<Runner> runners;
    bool refreshes = false;
    bool frames = false;
    bool shadowRoots = false;
};

std::string textOf(Node n)
{
    std::string text;
    for (Node c = Doc::firstChild(n); c; c = Doc::next(c))
        if (Doc::isText(c))
            text.append(Doc::text(c));
    return text;
}

// The address of an element's first named attribute, or its text.
void addRunner(Scan& scan, char kind, Node n, std::initializer_list<const char*> names)
{
    for (const char* name : names)
        if (const auto value = Doc::attribute(n, name)) {
            scan.runners.push_back({kind, true, std::string(stripHtmlSpaces(*value))});
            return;
        }
    scan.runners.push_back({kind, false, textOf(n)});
}

void look(Node n, Scan& scan, bool& descend)
{
    Doc::forEachAttribute(n, [&](std::string_view name, std::string_view value) {
        if (name.size() > 2 && equalsNoCase(name.substr(0, 2), "on")) {
            if (!scan.runs)
                scan.runs = "an event handler (" + std::string(name) + ")";
            scan.runners.push_back({'h', false, std::string(name) + "=" + std::string(value)});
        }
        return true;
    });
    const auto mayRun = [&](const char* what) {
        if (!scan.runs)
            scan.runs = what;
    };
    if (Doc::isSvg(n) && Doc::name(n) == "script") {
        mayRun("a script");
        addRunner(scan, 's', n, {"href", "xlink:href"});
        return;
    }
    switch (Doc::tag(n)) {
    case HtmlTag::A:
    case HtmlTag::Area:
        if (Doc::attribute(n, "href"))
            scan.links.push_back(n);
        break;
    case HtmlTag::Base:
        if (!scan.base && Doc::attribute(n, "href"))
            scan.base = n;
        break;
    case HtmlTag::Meta:
        if (const auto equiv = Doc::attribute(n, "http-equiv"); equiv && equalsNoCase(stripHtmlSpaces(*equiv), "refresh")) {
            scan.refreshes = true;
            mayRun("a meta refresh");
            addRunner(scan, 'r', n, {});
        }
        break;
    case HtmlTag::Script:
        if (engineRuns(n)) {
            mayRun("a script");
            addRunner(scan, Doc::attribute(n, "type").value_or("") == "module" ? 'm' : 's', n, {"src"});
        }
        break;
    case HtmlTag::Iframe:
    case HtmlTag::Frame:
        // A frame of the page's origin may script the page itself, and a
        // javascript: address runs as the frame loads.
        scan.frames = true;
        mayRun("a frame");
        addRunner(scan, 'f', n, {"src", "srcdoc"});
        break;
    case HtmlTag::Object:
    case HtmlTag::Embed:
        mayRun("an object or embed");
        addRunner(scan, 'o', n, {"data", "src"});
        break;
    case HtmlTag::Template: {
        // Its content is no part of the document; with a shadowroot
        // attribute the parser makes it a shadow root of its parent.
        const auto mode = Doc::attribute(n, "shadowroot");
        if (mode && (equalsNoCase(*mode, "open") || equalsNoCase(*mode, "closed")))
            scan.shadowRoots = true;
        descend = false;
        break;
    }
    default:
        break;
    }
}

Scan scanDocument(const HtmlDocument& doc)
{
    Scan scan;
    const Node root = doc.root();
    Node n = Doc::firstChild(root);
    while (n) {
        bool descend = true;
        if (Doc::isElement(n))
            look(n, scan, descend);
        if (descend && Doc::firstChild(n)) {
            n = Doc::firstChild(n);
            continue;
        }
        while (n && n != root && !Doc::next(n))
            n = Doc::parent(n);
        n = n && n != root ? Doc::next(n) : nullptr;
    }
    return scan;
}

// What the page would run as one short text (FNV-1a of its runners, the
// addresses resolved): the same on every page that runs the same. With
// code, the texts of inline scripts and handlers are left out: the same on
// every page that runs the same code on its own data.
std::string fingerprint(const std::vector<Runner>& runners, const Url& base, bool code)
{
    if (runners.empty())
        return {};
    std::uint64_t hash = 14695981039346656037ULL;
    const auto add = [&](std::string_view bytes) {
        for (const char c : bytes)
            hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
    };
    for (const Runner& r : runners) {
        add(std::string_view(&r.kind, 1));
        if (r.address)
            add(base.resolve(r.text).href());
        else if (!code)
            add(r.text);
        add("\n");
    }
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

// The URL links are read against: the first <base href> in the document,
// read against the document's URL in UTF-8; the document's URL when it is
// empty or a data: or javascript: URL, and no URL at all (relative links
// are then empty) when it is not valid.
Url baseUrl(const Url& document, const Scan& scan)
{
    if (!scan.base)
        return document;
    const std::string_view href = stripHtmlSpaces(*Doc::attribute(scan.base, "href"));
    if (href.empty())
        return document;
    Url base = document.resolve(href);
    if (base.empty() || base.scheme() == "data" || base.scheme() == "javascript")
        return document;
    return base.valid() ? base : Url();
}

} // namespace

DocumentLinks readDocumentLinks(const HtmlAnswer& answer, const LinkReadOptions& options)
{
    DocumentLinks result;
    const Url document = Url::parse(answer.url);
    result.location = document.href();
    const ContentType type = ContentType::parse(answer.contentType);
    // A text or an image shows no link in any reading.
    if (type.linkless())
        return result;
    if (!type.html()) {
        result.needsBrowser = "the answer is " + (type.mediaType.empty() ? "of no type" : type.mediaType) +
                              ", not text/html";
        result.unread = true;
        return result;
    }
    DocumentEncoding encoding = DocumentEncoding::of(answer.body, type.charset);
    if (encoding.guessed) {
        encoding.name = encodingGuess(answer.body);
        result.needsBrowser = "the page declares no encoding and is not ASCII: the engine guesses its encoding, "
                              "read here as " + encoding.name;
    }
    result.encoding = encoding.name;
    const TextCodec* codec = TextCodec::named(encoding.name);
    if (!codec) {
        result.needsBrowser = "the page is in " + encoding.name + ", which is not decoded here";
        result.unread = true;
        return result;
    }
    const std::string text = codec->decode(std::string_view(answer.body).substr(encoding.markLength));
    const HtmlDocument doc(text, options.late);
    const Scan scan = scanDocument(doc);
    const Url base = baseUrl(document, scan);
    result.runs = scan.runs;
    result.runsFingerprint = fingerprint(scan.runners, base, false);
    result.runsCode = fingerprint(scan.runners, base, true);
    if (scan.refreshes)
        result.needsBrowser = "the page refreshes itself (meta refresh): its own links are read, not those of "
                              "where it goes";
    else if (options.deep && scan.frames)
        result.needsBrowser = "the page has frames, read deep: the links of its frames are not read over HTTP";
    else if (options.deep && scan.shadowRoots)
        result.needsBrowser = "the page has declarative shadow roots, read deep: their links are not read over HTTP";
    const QueryEncoder* query = codec->unicode() ? nullptr : codec;
    result.links.reserve(scan.links.size());
    if (options.texts)
        result.texts.reserve(scan.links.size());
    for (const Node link : scan.links) {
        result.links.push_back(base.resolve(stripHtmlSpaces(*Doc::attribute(link, "href")), query).href());
        if (options.texts)
            result.texts.push_back(linkText(link, options.textLength));
    }
    return result;
}

} // namespace lt
