#pragma once
#include <optional>
#include <string>
#include <vector>

namespace lt {

// An HTTP answer for a page: where it came from (the final URL, redirects
// followed), its Content-Type header and its body as received.
struct HtmlAnswer {
    std::string url;
    std::string contentType;
    std::string body;
};

struct LinkReadOptions {
    // Each link's shown text too.
    bool texts = false;
    // The reading would also go into frames and open shadow roots.
    bool deep = false;
    int textLength = 200;
};

// What the engine's reading of the page (PageLinks' snapshot script) gives,
// before addressBarForm: every string as location.href and a.href return
// them (percent-encoded, hosts in punycode, queries in the page's
// encoding).
struct DocumentLinks {
    // As location.href.
    std::string location;
    // As a.href, in the order of document.links (every HTML <a> and <area>
    // with an href in tree order, not those in templates, SVG or MathML).
    std::vector<std::string> links;
    // With LinkReadOptions::texts, one per link (ShownText).
    std::vector<std::string> texts;
    // The encoding the page was read in, by the engine's name for it.
    std::string encoding;
    // A <meta http-equiv="refresh"> in the document.
    bool refreshes = false;
    // Scripts could change what the page holds: a <script> of a type the
    // engine runs, an on* attribute, or a javascript: link.
    bool scripted = false;
    // The page has style sheets of its own (<style>, <link
    // rel=stylesheet>, style attributes), which can change what a link
    // shows: texts may then differ from the engine's (ShownText).
    bool styled = false;
    // Why only the engine can read this page as it would; links and texts
    // are then empty. Set for an answer that is not text/html, a page
    // whose encoding the engine would guess or that is not decoded here,
    // a page that refreshes, and, with deep, one with frames or
    // declarative shadow roots (with texts too for the latter, as they
    // change what is shown).
    std::optional<std::string> needsBrowser;
};

// Reads the page's location, links and link texts from the answer as the
// engine's reading of the same bytes would. Raises lt::Error when the page
// cannot be parsed at all.
DocumentLinks readDocumentLinks(const HtmlAnswer& answer, const LinkReadOptions& options = {});

} // namespace lt
