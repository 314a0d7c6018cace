#pragma once
#include "base/Ms.h"
#include "crawl/CrawlAddress.h"
#include "crawl/RobotsRules.h"

#include <cstdint>
#include <list>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace lt {

// What the fetch of a robots.txt brought: its final status and body (the
// body's first RobotsRules::kParseBytes at least), or why no whole answer
// came ("did not arrive within 15 s", "could not be fetched (connection
// refused)"): RFC 9309 counts that as unreachable.
struct RobotsAnswer {
    std::optional<int> status;
    std::string body;
    std::string failure; // when status is nothing
};

// The robots.txt rules of the origins a crawl reads, as RFC 9309 2.4 lets
// them be kept: an answer (a file, or a 4xx that allows all) for 24 hours;
// a 5xx or an unreachable server disallows all, but is asked again after
// kRetryMs, and while a good answer from before is younger than 24 hours
// that one stays in use. At most maxOrigins are kept, the least recently
// asked going first. The fetch is the caller's; the time is passed in.
class RobotsCache {
public:
    static constexpr Ms kKeepMs = 24 * 3600 * 1000;
    static constexpr Ms kRetryMs = 10 * 60 * 1000;

    RobotsCache(std::string productToken, std::size_t maxOrigins) : token_(std::move(productToken)), max_(maxOrigins) {}

    // The robots.txt to fetch for the address's origin.
    static std::string robotsAddress(const CrawlAddress& page);

    // The rules for the page's origin now; nothing when its robots.txt is
    // to be fetched (never was, or its answer is too old).
    const RobotsRules* rules(const CrawlAddress& page, Ms now);
    // The answer of that fetch; the rules it puts in force. A site that
    // counts as disallowed for want of a file has rules saying why
    // (RobotsRules::unavailableWhy).
    const RobotsRules& store(const CrawlAddress& page, const RobotsAnswer& answer, Ms now);

private:
    struct Entry {
        RobotsRules rules;
        Ms askAgainAt = 0;
        std::optional<RobotsRules> good; // the last answer that was no server failure
        Ms goodAt = 0;
        std::list<std::string>::iterator use;
    };

    std::string token_;
    std::size_t max_;
    std::list<std::string> uses_; // most recent first
    std::unordered_map<std::string, Entry> entries_;
};

} // namespace lt
