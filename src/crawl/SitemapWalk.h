#pragma once
#include "crawl/SitemapReader.h"

#include <cstddef>
#include <deque>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace lt {

// Reads sitemaps and the sitemaps their indexes list, depth first in
// document order, and gives the page addresses in that order. A child that
// cannot be had or is broken is reported and its siblings are still read
// (with what it gave before it broke). Bounded: an index nested deeper than
// maxNesting, a sitemap listed again (an index that lists itself, or one
// that lists it), more than maxDocuments sitemaps or maxAddresses
// addresses are reported and go no further; after maxFailures sitemaps that
// could not be had (each may take the fetch's whole time) no more are read.
// The fetch is the caller's, one sitemap at a time: next() names it, read()
// or failed() tells what came.
class SitemapWalk {
public:
    struct Limits {
        int maxNesting = 3;
        std::size_t maxDocuments = 10000;
        std::size_t maxAddresses = 5000000;
        int maxFailures = 10;
    };
    using Report = std::function<void(const std::string& text)>;

    // address(page address) and problem(message) as they come.
    SitemapWalk(Limits limits, Report address, Report problem)
        : limits_(limits), address_(std::move(address)), problem_(std::move(problem))
    {
    }

    // A sitemap to read after those added before and their children.
    void add(const std::string& root) { roots_.push_back(root); }
    // The sitemap to fetch now; nothing once the walk is over.
    std::optional<std::string> next();
    // What the fetch of next()'s sitemap brought: its bytes, or why there
    // are none.
    void read(const ByteSource& bytes);
    void failed(const std::string& why);

private:
    struct Doc {
        std::string address;
        int nesting = 0;
    };

    Limits limits_;
    Report address_;
    Report problem_;
    std::deque<std::string> roots_;
    // Depth first: a document's children go before its later siblings.
    std::vector<Doc> stack_;
    std::optional<Doc> current_;
    std::set<std::string> read_;
    std::size_t addresses_ = 0;
    int failures_ = 0;
    bool full_ = false;
    bool tooMany_ = false;
};

} // namespace lt
