#pragma once
#include <optional>
#include <string_view>

namespace lt {

// The encoding the engine reads for a charset label (in a Content-Type, a
// <meta> or an XML declaration), by its canonical name: "gb2312" and
// "gbk" are "GBK", "latin1", "iso-8859-1" and "us-ascii" are
// "windows-1252", and so on. The labels are the Encoding Standard's as the
// engine knows them (measured): it lacks "iso-8859-16" and "koi8-ru",
// keeps "big5-hkscs" apart from Big5 ("Big5-HKSCS"), names gb18030
// "GB18030", and takes a few more from its converters ("cp936", "euc-cn",
// "utf-7", ...). Case and surrounding blanks do not matter; nullopt for a
// label it does not know, which it then ignores.
std::optional<std::string_view> encodingForLabel(std::string_view label);

} // namespace lt
