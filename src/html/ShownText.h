#pragma once
#include "html/HtmlDocument.h"

#include <string>

namespace lt {

// The text a link shows, as the engine's reading gives it (innerText, or
// textContent for a link that is not rendered; every run of JavaScript
// blanks one space, trimmed, at most `longest` characters with a pair of
// surrogates counted as one and never cut), for a page without author
// style sheets or scripts. What the default style sheet does that
// innerText sees is modelled (each rule measured on the engine):
// - not displayed, nothing of them in innerText: head, title, script,
//   style, template, noscript (scripting is on), noembed, noframes,
//   datalist, param, rp, area, base, meta, link, a dialog without open,
//   any element with the hidden attribute or a style attribute saying
//   display: none; nor the children of img, input, textarea, video,
//   audio, canvas, iframe, embed, meter and progress (an object's are
//   shown);
// - a link inside any of these is not rendered: its text is its
//   textContent, script and style text included; a link in the hidden
//   part of a closed details is laid out but skipped: its text is empty;
// - <br>, the edges of block-level elements (div, p, li, table rows and
//   cells, headings, ...), of a select's options and of the <text>
//   elements of an SVG image separate words.
// Not modelled: whatever a page's style sheets or scripts change (display
// and visibility from CSS rules, ::before/::after content, text-transform).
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
