#pragma once
#include "net/CookieFile.h"
#include "net/HttpHeader.h"

#include <string>
#include <vector>

namespace lt {

// The headers of every request, as curl's header list takes them: the
// Accept of a document and the Accept-Language, unless an extra header of
// the same name (any case) replaces one, then the extra headers in order.
// The User-Agent goes apart (CURLOPT_USERAGENT).
std::vector<std::string> requestHeaderLines(const std::string& acceptLanguage, const std::vector<HttpHeader>& extra);

// The cookie as a line of a cookies.txt file, for CURLOPT_COOKIELIST.
std::string cookieLine(const Cookie& cookie);

} // namespace lt
