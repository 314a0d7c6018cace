#pragma once
#include "html/HtmlDocument.h"

#include <string>
#include <string_view>

namespace lt {

// A link's text as both readings give it: its element's textContent (the
// text of every node under it, in tree order, none of a template's
// contents), each run of JavaScript blanks made one space, trimmed, at most
// `longest` characters with a pair of surrogates counted as one and never
// cut. No style sheet or layout changes it, so CSS that hides or shows a
// link's text (Sphinx's "¶", a menu that folds at some width) makes the
// readings differ in nothing.
std::string linkText(HtmlDocument::Node link, int longest);

// JavaScript's blanks (\s) made one space, trimmed, at most longest
// characters as the reading script cuts them.
std::string collapsedText(std::string_view text, int longest);

} // namespace lt
