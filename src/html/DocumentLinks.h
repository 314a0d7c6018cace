#pragma once
#include <functional>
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
    // Each link's text too.
    bool texts = false;
    // The reading would also go into frames and open shadow roots.
    bool deep = false;
    int textLength = 200;
    // Asked as the page is parsed: true stops the parse (an lt::Error).
    std::function<bool()> late = {};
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
    // With LinkReadOptions::texts, one per link (linkText).
    std::vector<std::string> texts;
    // The encoding the page was read in, by the engine's name for it.
    std::string encoding;
    // What of its HTML the engine would run, and which could change what
    // the page holds, in words ("a script", "an event handler (onload)",
    // "a frame", "a meta refresh", "an object or embed"): the first met.
    // Nothing: the page can run nothing, and its links are its HTML's in
    // any reading.
    std::optional<std::string> runs;
    // All it would run as one short text (its scripts' addresses, resolved,
    // and texts, its event handlers, frames, objects and refreshes, in
    // document order): pages of a site that run the same have the same.
    std::string runsFingerprint;
    // The same without the texts of its inline scripts and handlers: the
    // code it runs, whatever data it gives that code.
    std::string runsCode;
    // Why only the engine reads this page exactly: its encoding is one the
    // engine would guess (read here in encodingGuess's), it refreshes
    // itself (its own links are read, not its target's), or, with deep,
    // it has frames or declarative shadow roots (the document's own links
    // are read). Links and texts are this reading's best, unless unread.
    std::optional<std::string> needsBrowser;
    // Nothing was read (needsBrowser says why): the answer is neither
    // text/html nor a type shown without links (ContentType::linkless), or
    // in an encoding not decoded here.
    bool unread = false;
};

// Reads the page's location, links and link texts from the answer as the
// engine's reading of the same bytes would. Raises lt::Error when the page
// cannot be parsed at all, or options.late stopped it.
DocumentLinks readDocumentLinks(const HtmlAnswer& answer, const LinkReadOptions& options = {});

} // namespace lt
