#pragma once
#include <cstddef>
#include <functional>
#include <string_view>

namespace lt {

// Bytes read in pieces: fills at most size bytes of buffer and says how
// many; 0 at the end. Throws Error when the bytes cannot be had.
using ByteSource = std::function<std::size_t(char* buffer, std::size_t size)>;

// Reads one sitemap document as it streams in, in pieces of 64 KiB: never
// the whole file, so 50,000 addresses in 50 MB take no more memory than 5.
// - gzip is told by its first bytes, not by a name or a header;
// - after it, a document starting with "<" is XML: a <urlset> of <url><loc>
//   or a <sitemapindex> of <sitemap><loc>, in any namespace or prefix, with
//   entities, CDATA and whitespace around the address; anything else is a
//   plain text sitemap, an address a line.
// found(address, listed) is called in document order; listed says the
// address is a sitemap that an index lists. It returns false to stop.
// Throws Error for a broken document, after the addresses before the break.
class SitemapReader {
public:
    using Found = std::function<bool(std::string_view address, bool listed)>;

    static constexpr std::size_t kMaxAddressBytes = 2 * 1024 * 1024;
    // What an uncompressed sitemap may come to: twice the 50 MB of the
    // protocol, a bound on what a gzip bomb makes us read.
    static constexpr std::size_t kMaxBytes = 100 * 1024 * 1024;

    static void read(const ByteSource& source, const Found& found);
};

} // namespace lt
