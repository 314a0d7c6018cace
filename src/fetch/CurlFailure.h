#pragma once
#include "load/LoadFailure.h"

#include <cstddef>
#include <string>

namespace lt {

// How a curl transfer ended, as far as its failure goes.
struct CurlResult {
    int code = 0;           // CURLcode
    int osErrno = 0;        // CURLINFO_OS_ERRNO
    bool connected = false; // a connection was made, to the server or the proxy
    bool proxied = false;   // a proxy was to carry the request
    int tunnelStatus = 0;   // the proxy's answer to CONNECT (CURLINFO_HTTP_CONNECTCODE)
    std::string text;       // curl's error buffer
    bool headersTooBig = false; // the headers passed FetchSettings::kMostHeaderBytes
};

// The failure a curl error is for the command: the engine's network error
// number it stands for (Chromium's net_error_list), with the browser
// reading's words where the engine has them. CURLE_OK is no failure: not
// to be asked.
LoadFailure curlFailure(const CurlResult& result);

// Why a page whose body passed bytes failed: "the page passes the size
// bound of 32 MiB".
std::string sizeBoundWords(std::size_t bytes);

} // namespace lt
