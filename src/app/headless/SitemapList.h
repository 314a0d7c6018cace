#pragma once
#include "app/headless/HeadlessOptions.h"
#include "base/AtomicFile.h"
#include "crawl/RobotsCache.h"
#include "crawl/SitemapWalk.h"
#include "fetch/FetchRequest.h"
#include "fetch/FetchResponse.h"

#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <string>

namespace lt {

// --sitemap: the run's list made of the list's own lines (or addresses)
// followed by the page addresses of the sitemaps given, in document order
// (a sitemap index's children depth first); "robots" stands for the
// sitemaps that the robots.txt of the list's sites names. A sitemap or
// child that cannot be had or read is said through say, and the others are
// still read. Each is fetched through fetch (in its site's turn, within
// --timeout), one at a time, and the list streams into a file of folder
// (with a trailing "/") as it grows.
class SitemapList {
public:
    using Fetch = std::function<void(FetchRequest request, std::function<void(FetchResponse)> done)>;
    using FetchRobots = std::function<void(const std::string& robotsAddress, std::function<void(RobotsAnswer)> done)>;
    using Say = std::function<void(const std::string& text)>;
    // The list's path, or what failed (the list could not be read or written).
    using Done = std::function<void(std::string path, std::exception_ptr failure)>;

    SitemapList(const HeadlessOptions& options, const std::string& folder, Fetch fetch, FetchRobots robots, Say say);
    ~SitemapList();

    // Reads the sitemaps; done is called once, later, never from inside.
    void start(Done done);

    // The sitemaps and robots.txt files that could not be read (whole): a
    // network failure, a server error, a sitemap that is none.
    int unread() const { return unread_; }

    static constexpr const char* kFileName = "linktrawl-sitemap-list.txt";

private:
    void askRobots();
    void readNext();
    void finish(std::exception_ptr failure);
    void append(const std::string& address);

    const HeadlessOptions& options_;
    Fetch fetch_;
    FetchRobots robots_;
    Say say_;
    Done done_;
    std::unique_ptr<AtomicFile> file_;
    std::exception_ptr writeFailure_;
    std::vector<std::string> own_;
    // robots.txt to read for --sitemap robots, in the list's order.
    std::deque<std::string> robotsToRead_;
    std::vector<std::string> roots_;
    SitemapWalk walk_;
    Ms timeoutMs_;
    int unread_ = 0;
    // Cleared when this goes: an answer that comes after does nothing.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace lt
