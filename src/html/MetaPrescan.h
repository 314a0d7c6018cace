#pragma once
#include <optional>
#include <string_view>

namespace lt {

// The encoding a page's <meta charset> or <meta http-equiv="Content-Type"
// content="...charset=..."> names, found as the engine looks for it before
// it decodes the page: a tokenizer over the bytes (taken as Latin-1) that
// skips comments and the text of <title>, <textarea>, <script>, <style>
// and the like (not of <noscript>), takes the first meta whose label it
// knows, and stops once it has left the head (any tag but script,
// noscript, style, link, meta, object, title, base, html and head) and read
// 1024 bytes. A meta after a long head is found; one after 1 KB of body is
// not.
std::optional<std::string_view> prescanMetaCharset(std::string_view bytes);

// The charset a <meta content="..."> value names ("text/html;
// charset=gbk" -> "gbk"); empty when none.
std::string_view charsetInContent(std::string_view content);

} // namespace lt
