#pragma once
#include "crawl/SitemapReader.h"

#include <cstddef>
#include <functional>
#include <string>

namespace lt {

// Reads a sitemap and the sitemaps its index lists, depth first in
// document order, and gives the page addresses in that order. A child that
// cannot be had or is broken is reported and its siblings are still read
// (with what it gave before it broke). Bounded: an index nested deeper than
// maxNesting, a sitemap listed again (an index that lists itself), more
// than maxDocuments sitemaps or maxAddresses addresses are reported and go
// no further. The fetch is the caller's: open(address) gives its bytes or
// throws Error.
class SitemapWalk {
public:
    struct Limits {
        int maxNesting = 3;
        std::size_t maxDocuments = 10000;
        std::size_t maxAddresses = 5000000;
    };
    using Open = std::function<ByteSource(const std::string& address)>;
    using Report = std::function<void(const std::string& text)>;

    SitemapWalk(Open open, Limits limits) : open_(std::move(open)), limits_(limits) {}

    // address(page address) and problem(message) as they come.
    void walk(const std::string& root, const Report& address, const Report& problem);

private:
    Open open_;
    Limits limits_;
};

} // namespace lt
