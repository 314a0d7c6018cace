/*
 * Keeps robots.txt rules per origin, with a recency list beside a map. Both rules() and store()
 * move the origin to the list's front, and store() drops the list's last origin when a new one
 * would pass the bound. Each entry records when to ask again and the last answer that was no
 * failure, which covers later failures until it is a day old.
 */
#include "crawl/RobotsCache.h"

namespace lt {

namespace {

std::string originOf(const CrawlAddress& page)
{
    std::string origin = page.scheme + "://" + page.host;
    if (page.port != (page.scheme == "http" ? 80 : 443))
        origin += ":" + std::to_string(page.port);
    return origin;
}

} // namespace

std::string RobotsCache::robotsAddress(const CrawlAddress& page)
{
    return originOf(page) + "/robots.txt";
}

const RobotsRules* RobotsCache::rules(const CrawlAddress& page, Ms now)
{
    const auto it = entries_.find(originOf(page));
    if (it == entries_.end() || now >= it->second.askAgainAt)
        return nullptr;
    uses_.splice(uses_.begin(), uses_, it->second.use);
    return &it->second.rules;
}

const RobotsRules& RobotsCache::store(const CrawlAddress& page, const RobotsAnswer& answer, Ms now)
{
    const std::optional<int>& status = answer.status;
    const std::string origin = originOf(page);
    auto it = entries_.find(origin);
    if (it == entries_.end()) {
        if (entries_.size() >= max_ && !uses_.empty()) {
            entries_.erase(uses_.back());
            uses_.pop_back();
        }
        uses_.push_front(origin);
        it = entries_.emplace(origin, Entry{RobotsRules::allowAll(), 0, std::nullopt, 0, uses_.begin()}).first;
    } else {
        uses_.splice(uses_.begin(), uses_, it->second.use);
    }
    Entry& e = it->second;
    const bool failed = !status || *status < 200 || *status >= 500;
    if (!failed) {
        e.rules = RobotsRules::fromAnswer(status, answer.body, token_);
        e.good = e.rules;
        e.goodAt = now;
        e.askAgainAt = now + kKeepMs;
    } else if (e.good && now - e.goodAt < kKeepMs) {
        e.rules = *e.good;
        // The old answer is asked about again soon but is never kept past its own day. With goodAt
        // 0 and now at 23h55m, the next ask is at 24h, not at 24h05m.
        e.askAgainAt = std::min(now + kRetryMs, e.goodAt + kKeepMs);
    } else {
        e.rules = RobotsRules::unavailable(
            "robots.txt "
            + (status ? "answered HTTP " + std::to_string(*status)
                      : answer.failure.empty() ? std::string("could not be fetched") : answer.failure)
            + ": the site counts as disallowed");
        e.good.reset();
        e.askAgainAt = now + kRetryMs;
    }
    return e.rules;
}

} // namespace lt
