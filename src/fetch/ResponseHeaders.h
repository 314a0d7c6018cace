#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace lt {

// The headers of a load that the command reads, from the lines curl hands
// over one by one (every response of the chain: a proxy's, a redirect's,
// the final one). A status line starts a response: what the one before set
// is forgotten, except its cookies.
class ResponseHeaders {
public:
    // One line as received, CR LF included.
    void line(std::string_view line);

    const std::string& contentType() const { return contentType_; }
    const std::string& refresh() const { return refresh_; }
    const std::string& retryAfter() const { return retryAfter_; }
    // Content-Disposition: attachment: the browser downloads it.
    bool attachment() const { return attachment_; }
    // Of the response's headers so far, status line included.
    std::size_t bytes() const { return bytes_; }
    // Every Set-Cookie value, in order.
    std::vector<std::string>& setCookies() { return setCookies_; }

private:
    std::string contentType_;
    std::string refresh_;
    std::string retryAfter_;
    std::vector<std::string> setCookies_;
    std::size_t bytes_ = 0;
    bool attachment_ = false;
};

} // namespace lt
