#pragma once
#include "app/headless/HeadlessOptions.h"
#include "fetch/FetchSettings.h"

#include <functional>
#include <string>

namespace lt {

// --sitemap: the run's list made of the list's own lines (or addresses)
// followed by the page addresses of the sitemaps given, in document order
// (a sitemap index's children depth first); "robots" stands for the
// sitemaps that the robots.txt of the list's sites names. A sitemap or
// child that cannot be had or read is said through say, and the others are
// still read. Written into folder (with a trailing "/"). Fetches before the
// engine starts, each within timeoutMs. Raises Error when the list cannot be
// read or written.
struct SitemapList {
    std::string path;
    // The sitemaps and robots.txt files that could not be read (whole): a
    // network failure, a server error, a sitemap that is none.
    int unread = 0;
};
SitemapList writeSitemapList(const HeadlessOptions& options, const FetchSettings& fetch, const std::string& folder,
                             const std::function<void(const std::string&)>& say);

inline constexpr const char* kSitemapListFileName = "linktrawl-sitemap-list.txt";

} // namespace lt
