#pragma once
#include "html/HtmlDocument.h"

#include <string>

namespace lt {

// The text a link shows, as the engine's reading gives it (innerText, or
// textContent for a link that is not rendered; every run of JavaScript
// blanks one space, trimmed, at most `longest` characters with a pair of
// surrogates counted as one and never cut), for a page without author
// style sheets or scripts. What the default style sheet does that
// innerText sees is modelled:
// - not rendered, with nothing of them in innerText: head, title, script,
//   style, template, noscript (scripting is on), noembed, noframes,
//   datalist, param, rp, area, base, meta, link, any element with the
//   hidden attribute, a dialog without open, the content of a closed
//   details but its summary, the children of img, input, textarea,
//   select, video, audio, canvas, iframe, embed and object;
// - a link inside any of these is not rendered: its text is its
//   textContent, script and style text included;
// - <br> and the edges of block-level elements (div, p, li, table rows
//   and cells, headings, ...) separate words.
// Not modelled: anything a page's own CSS or scripts change (display,
// visibility, ::before/::after content, text-transform, hidden overflow).
class ShownText {
public:
    explicit ShownText(int longest) : longest_(longest) {}
    std::string of(HtmlDocument::Node link) const;

    // JavaScript's blanks (\s) made one space, trimmed, at most longest
    // characters as the reading script cuts them.
    static std::string collapse(std::string_view text, int longest);

private:
    int longest_;
};

} // namespace lt
