#include "app/headless/SitemapList.h"

#include "base/Error.h"
#include "base/Files.h"
#include "crawl/CrawlAddress.h"
#include "crawl/RobotsCache.h"
#include "crawl/SitemapWalk.h"
#include "fetch/HttpFetcher.h"
#include "text/LineReader.h"

#include <algorithm>
#include <cstring>
#include <future>
#include <set>

namespace lt {

namespace {

// A fetch waited for: its response, whatever thread answers.
FetchResponse fetchNow(HttpFetcher& fetcher, const std::string& url, Ms timeoutMs)
{
    std::promise<FetchResponse> answer;
    std::future<FetchResponse> got = answer.get_future();
    fetcher.fetch(FetchRequest{url, timeoutMs}, [&answer](FetchResponse r) { answer.set_value(std::move(r)); });
    return got.get();
}

// The bytes of a fetched document, read in pieces.
ByteSource bytesOf(std::shared_ptr<std::string> body)
{
    auto at = std::make_shared<std::size_t>(0);
    return [body, at](char* buffer, std::size_t size) {
        const std::size_t n = std::min(size, body->size() - *at);
        std::memcpy(buffer, body->data() + *at, n);
        *at += n;
        return n;
    };
}

} // namespace

SitemapList writeSitemapList(const HeadlessOptions& options, const FetchSettings& fetch, const std::string& folder,
                             const std::function<void(const std::string&)>& say)
{
    SitemapList made;
    constexpr Ms kTimeoutMs = 60000;
    // Answers are set from the fetcher's thread.
    HttpFetcher fetcher(fetch, [](HttpFetcher::Task task) { task(); });
    std::string list;
    std::vector<std::string> own;
    if (!options.addresses.empty()) {
        own = options.addresses;
    } else if (!options.listFile.empty()) {
        LineReader reader(options.listFile);
        while (!reader.atEof())
            own.push_back(reader.readAddress());
    }
    for (const std::string& a : own)
        list += a + "\n";
    std::vector<std::string> roots;
    for (const std::string& given : options.sitemaps) {
        if (given != "robots") {
            roots.push_back(given);
            continue;
        }
        // The sitemaps the robots.txt of each site of the list names.
        std::set<std::string> asked;
        for (const std::string& a : own) {
            std::string robots;
            try {
                robots = RobotsCache::robotsAddress(crawlAddress(a));
            } catch (const Error&) {
                continue;
            }
            if (!asked.insert(robots).second)
                continue;
            const FetchResponse r = fetchNow(fetcher, robots, kTimeoutMs);
            if (r.status >= 200 && r.status < 300) {
                const RobotsRules rules = RobotsRules::parse(r.body, "linktrawl");
                roots.insert(roots.end(), rules.sitemaps().begin(), rules.sitemaps().end());
            } else {
                // A site without a robots.txt names no sitemap; one whose
                // robots.txt could not be had may name some.
                const bool unread = r.status == 0 || r.status >= 500;
                made.unread += unread;
                say("no sitemaps from " + robots + ": "
                    + (r.failure ? r.failure->words : unread ? "HTTP " + std::to_string(r.status) : "no robots.txt"));
            }
        }
    }
    SitemapWalk walk(
        [&fetcher](const std::string& address) -> ByteSource {
            FetchResponse r = fetchNow(fetcher, address, kTimeoutMs);
            if (r.failure || r.status < 200 || r.status >= 300)
                throw Error("cannot read the sitemap " + address + ": "
                            + (r.failure ? r.failure->words : "HTTP " + std::to_string(r.status)));
            return bytesOf(std::make_shared<std::string>(std::move(r.body)));
        },
        SitemapWalk::Limits{});
    for (const std::string& root : roots)
        walk.walk(
            root, [&list](const std::string& address) { list += address + "\n"; },
            [&say, &made](const std::string& problem) {
                ++made.unread;
                say(problem);
            });
    made.path = absolutePath(folder + kSitemapListFileName);
    writeFileAtomic(made.path, list, WriteErrors::CannotCreate);
    return made;
}

} // namespace lt
