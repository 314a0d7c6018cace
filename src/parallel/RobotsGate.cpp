/*
 * Filters the lines of an inner source through robots.txt rules. Each line is held until the rules
 * for its origin are cached. Missing rules start one fetch per robots.txt address and answer
 * NotYet. The fetch's callback stores the answer, reports a file that could not be had, and calls
 * ready so the caller asks again. verdict judges redirect hops with the same lookup, sharing the
 * rulesFor state (fetching_) with next.
 */
#include "parallel/RobotsGate.h"

#include "base/Error.h"

namespace lt {

namespace {

const std::string& refusalOf(const RobotsRules& rules)
{
    static const std::string disallowed = "robots.txt disallows it";
    // Rules that forbid the page in the file give the fixed text. Rules standing for an
    // unavailable file give their own reason instead.
    return rules.unavailableWhy().empty() ? disallowed : rules.unavailableWhy();
}

} // namespace

std::optional<std::string> unavailableText(const std::string& robotsAddress, const RobotsRules& rules)
{
    if (rules.unavailableWhy().empty())
        return std::nullopt;
    const std::string_view file = "/robots.txt";
    return robotsAddress.substr(0, robotsAddress.size() - (robotsAddress.ends_with(file) ? file.size() : 0)) + ": "
        + rules.unavailableWhy();
}

RobotsGate::RobotsGate(LineSource& inner, RobotsCache& cache, Fetch fetch, Clock clock, std::function<void()> ready,
                       Say say)
    : inner_(inner), cache_(cache), fetch_(std::move(fetch)), clock_(std::move(clock)), ready_(std::move(ready)),
      say_(std::move(say))
{
}

LineSource::Answer RobotsGate::next(std::int64_t n, Line& line)
{
    // The inner source is asked only when no line is held for n. A line held while its rules load
    // is therefore not asked for again.
    if (!held_ || held_->first != n) {
        Line given;
        const Answer a = inner_.next(n, given);
        if (a != Answer::Given)
            return a;
        held_.emplace(n, std::move(given));
    }
    Line& held = held_->second;
    // A line already marked to skip is passed on as it is, with no rules looked up.
    if (!held.skip) {
        std::optional<CrawlAddress> page;
        try {
            page = crawlAddress(held.address);
        } catch (const Error&) {
            // Not a web address: no robots.txt speaks of it.
        }
        if (page) {
            const RobotsRules* rules = rulesFor(*page);
            // NotYet keeps the line in held_. The fetch's ready callback prompts the caller to ask
            // for n again.
            if (!rules)
                return Answer::NotYet;
            if (!rules->allows(page->pathAndQuery())) {
                held.skip = refusalOf(*rules);
                // failedSkip tells a skip caused by an unreadable file apart from one the file
                // itself states.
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
    // Only the first page of an origin starts a fetch. Later pages find the address in fetching_
    // and simply wait.
    if (fetching_.insert(robots).second) {
        fetch_(robots, [this, robots, page](RobotsAnswer answer) {
            const std::optional<std::string> text = unavailableText(robots, cache_.store(page, answer, clock_()));
            if (text && say_)
                say_(*text);
            // The address leaves fetching_ before ready runs, so waiting() no longer counts it
            // when the caller goes on.
            fetching_.erase(robots);
            if (ready_)
                ready_();
        });
    }
    return nullptr;
}

RobotsGate::Verdict RobotsGate::verdict(const std::string& address, std::string* why)
{
    std::optional<CrawlAddress> page;
    try {
        page = crawlAddress(address);
    } catch (const Error&) {
        // Something that is not a web address has no robots.txt, so it is let through, as next
        // does for lines.
        return Verdict::Allowed;
    }
    const RobotsRules* rules = rulesFor(*page);
    if (!rules)
        return Verdict::Pending;
    if (rules->allows(page->pathAndQuery()))
        return Verdict::Allowed;
    if (why)
        *why = rules->unavailableWhy();
    return Verdict::Disallowed;
}

} // namespace lt
