/*
 * Maps how a curl transfer ended to a load failure with the engine's network error number. Two
 * cases are tested first: oversized headers, and receive errors whose text names chunked encoding.
 * Then the kRows table is scanned in order, and the first row whose code and condition fit gives
 * the number. A row with words also sets the text and retry rule; a certificate row makes a
 * certificate failure. Anything unmatched is the generic -2 with curl's own text. sizeBoundWords
 * formats a body size bound for the size failure's message.
 */
#include "fetch/CurlFailure.h"

#include <cerrno>
#include <curl/curl.h>

namespace lt {

namespace {

// The condition a row adds to its curl code, tested against the CurlResult by fits().
enum class When {
    Always,
    Errno,         // the system's error is osErrno
    Proxied,       // a proxy was to carry the request
    NotConnected,  // no connection was made
    TunnelRefused, // the proxy answered CONNECT with an error status
};

struct Row {
    CURLcode code;
    When when;
    int osErrno;
    int netError;
    // nullptr: the engine's words and retry rule (networkFailure).
    const char* words;
    // Read only when words is set; otherwise networkFailure's retry rule stands.
    bool transient;
    LoadFailure::Kind kind = LoadFailure::Kind::Network;
};

constexpr auto kCertificate = LoadFailure::Kind::Certificate;

// The first row that fits wins.
const Row kRows[] = {
    {CURLE_UNSUPPORTED_PROTOCOL, When::Always, 0, -301, nullptr, false},
    {CURLE_URL_MALFORMAT, When::Always, 0, -300, nullptr, false},
    {CURLE_COULDNT_RESOLVE_PROXY, When::Always, 0, -130, nullptr, false},
    {CURLE_COULDNT_RESOLVE_HOST, When::Always, 0, -105, nullptr, false},
    // Through a proxy, the only connection curl makes is the proxy's.
    {CURLE_COULDNT_CONNECT, When::Proxied, 0, -130, nullptr, false},
    {CURLE_COULDNT_CONNECT, When::Errno, ECONNREFUSED, -102, nullptr, false},
    {CURLE_COULDNT_CONNECT, When::Errno, ENETUNREACH, -109, nullptr, false},
    {CURLE_COULDNT_CONNECT, When::Errno, EHOSTUNREACH, -109, nullptr, false},
    {CURLE_COULDNT_CONNECT, When::Errno, ETIMEDOUT, -118, nullptr, false},
    {CURLE_COULDNT_CONNECT, When::Always, 0, -104, nullptr, false},
    {CURLE_OPERATION_TIMEDOUT, When::NotConnected, 0, -118, nullptr, false},
    {CURLE_OPERATION_TIMEDOUT, When::Always, 0, -7, nullptr, false},
    {CURLE_PROXY, When::Always, 0, -130, nullptr, false}, // SOCKS
    {CURLE_RECV_ERROR, When::TunnelRefused, 0, -111, "proxy tunnel refused", false},
    {CURLE_RECV_ERROR, When::Errno, ECONNRESET, -101, nullptr, false},
    {CURLE_SEND_ERROR, When::Errno, ECONNRESET, -101, nullptr, false},
    {CURLE_RECV_ERROR, When::Always, 0, -100, nullptr, false},
    {CURLE_SEND_ERROR, When::Always, 0, -100, nullptr, false},
    {CURLE_GOT_NOTHING, When::Always, 0, -324, nullptr, false},
    {CURLE_WEIRD_SERVER_REPLY, When::Always, 0, -320, nullptr, false},
    {CURLE_PARTIAL_FILE, When::Always, 0, -354, "response cut short", true},
    {CURLE_HTTP2, When::Always, 0, -337, "HTTP/2 protocol error", true},
    {CURLE_HTTP2_STREAM, When::Always, 0, -337, "HTTP/2 protocol error", true},
    {CURLE_BAD_CONTENT_ENCODING, When::Always, 0, -330, "content decoding failed", false},
    {CURLE_TOO_MANY_REDIRECTS, When::Always, 0, -310, nullptr, false},
    {CURLE_FILESIZE_EXCEEDED, When::Always, 0, -8, "the page passes the size bound", false},
    {CURLE_PEER_FAILED_VERIFICATION, When::Always, 0, -202, nullptr, false, kCertificate},
    {CURLE_SSL_ISSUER_ERROR, When::Always, 0, -202, nullptr, false, kCertificate},
    {CURLE_SSL_CIPHER, When::Always, 0, -113, "no TLS version or cipher in common", false},
    {CURLE_SSL_CONNECT_ERROR, When::Always, 0, -107, "secure connection failed", false},
};

bool fits(const Row& row, const CurlResult& r)
{
    if (row.code != r.code)
        return false;
    switch (row.when) {
    case When::Always: return true;
    case When::Errno: return r.osErrno == row.osErrno;
    case When::Proxied: return r.proxied;
    case When::NotConnected: return !r.connected;
    // Any CONNECT answer of 300 or above counts as refused, e.g. 407; 0 means no answer was had.
    case When::TunnelRefused: return r.tunnelStatus >= 300;
    }
    // Reached only for a value outside the enum.
    return false;
}

} // namespace

LoadFailure curlFailure(const CurlResult& result)
{
    // The engine's errors for what breaks HTTP itself, in its words.
    if (result.headersTooBig)
        return networkFailure(-325, "net::ERR_RESPONSE_HEADERS_TOO_BIG");
    // Tested before the table, where a receive error would otherwise fall to its generic rows.
    if (result.code == CURLE_RECV_ERROR && result.text.find("chunk") != std::string::npos)
        return networkFailure(-321, "net::ERR_INVALID_CHUNKED_ENCODING");
    // Order decides: CURLE_COULDNT_CONNECT with proxied set takes the Proxied row (-130) whatever
    // the errno; without a proxy, ETIMEDOUT gives -118, and an errno with no row gives -104.
    for (const Row& row : kRows) {
        if (!fits(row, result))
            continue;
        // Certificate rows ignore words and transient.
        if (row.kind == LoadFailure::Kind::Certificate)
            return certificateFailure(row.netError);
        LoadFailure f = networkFailure(row.netError, "");
        if (row.words) {
            f.words = row.words;
            f.transient = row.transient;
        }
        return f;
    }
    // ERR_FAILED, in curl's words.
    LoadFailure f = networkFailure(-2, "");
    // curl's error buffer comes first; when it is empty, curl_easy_strerror gives the code's
    // general text.
    f.words = "network failure (" + (result.text.empty() ? std::string(curl_easy_strerror(CURLcode(result.code)))
                                                          : result.text) + ")";
    return f;
}

std::string sizeBoundWords(std::size_t bytes)
{
    const std::size_t mib = std::size_t{1} << 20;
    // Only whole MiB show in MiB; anything else shows in KiB, rounded down: 33554432 gives "32
    // MiB", 1572864 gives "1536 KiB" and 1000 gives "0 KiB".
    const bool inMib = bytes >= mib && bytes % mib == 0;
    return "the page passes the size bound of " + std::to_string(inMib ? bytes / mib : bytes >> 10)
        + (inMib ? " MiB" : " KiB");
}

} // namespace lt
