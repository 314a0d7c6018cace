#pragma once

namespace lt {

// How our scripts read a link's text, the same in a page's reading and in
// its scroll rounds: its textContent, which no style sheet or layout
// changes, blanks of any kind (line breaks, NBSP) made one space, at most
// longest characters, a pair of surrogates counted as one and never cut.
// Put before a script that calls __ltLinkText(a, longest).
inline constexpr const char* kLinkTextScript = R"JS(
function __ltLinkText(a, longest) {
    var t = (a.textContent || '').replace(/\s+/g, ' ').trim();
    if (t.length <= longest)
        return t;
    var end = 0;
    for (var n = 0; n < longest && end < t.length; ++n) {
        var c = t.charCodeAt(end);
        end += c >= 0xD800 && c <= 0xDBFF && end + 1 < t.length ? 2 : 1;
    }
    return t.slice(0, end).trim();
}
)JS";

} // namespace lt
