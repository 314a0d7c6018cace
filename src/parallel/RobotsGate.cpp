#include "parallel/RobotsGate.h"

#include "base/Error.h"

namespace lt {

RobotsGate::RobotsGate(LineSource& inner, RobotsCache& cache, Fetch fetch, Clock clock, std::function<void()> ready)
    : inner_(inner), cache_(cache), fetch_(std::move(fetch)), clock_(std::move(clock)), ready_(std::move(ready))
{
}

LineSource::Answer RobotsGate::next(std::int64_t n, Line& line)
{
    if (!held_ || held_->first != n) {
        Line given;
        const Answer a = inner_.next(n, given);
        if (a != Answer::Given)
            return a;
        held_.emplace(n, std::move(given));
    }
    Line& held = held_->second;
    if (!held.skip) {
        std::optional<CrawlAddress> page;
        try {
            page = crawlAddress(held.address);
        } catch (const Error&) {
            // Not a web address: no robots.txt speaks of it.
        }
        if (page) {
            const RobotsRules* rules = rulesFor(*page);
            if (!rules)
                return Answer::NotYet;
            if (!rules->allows(page->pathAndQuery())) {
                held.skip = "robots.txt disallows it";
                held.failedSkip = rules->unreadable();
            }
        }
    }
    line = std::move(held);
    held_.reset();
    return Answer::Given;
}

const RobotsRules* RobotsGate::rulesFor(const CrawlAddress& page)
{
    if (const RobotsRules* rules = cache_.rules(page, clock_()))
        return rules;
    const std::string robots = RobotsCache::robotsAddress(page);
    if (fetching_.insert(robots).second) {
        fetch_(robots, [this, robots, page](std::optional<int> status, std::string body) {
            cache_.store(page, status, body, clock_());
            fetching_.erase(robots);
            if (ready_)
                ready_();
        });
    }
    return nullptr;
}

RobotsGate::Verdict RobotsGate::verdict(const std::string& address)
{
    std::optional<CrawlAddress> page;
    try {
        page = crawlAddress(address);
    } catch (const Error&) {
        return Verdict::Allowed;
    }
    const RobotsRules* rules = rulesFor(*page);
    if (!rules)
        return Verdict::Pending;
    return rules->allows(page->pathAndQuery()) ? Verdict::Allowed : Verdict::Disallowed;
}

} // namespace lt
