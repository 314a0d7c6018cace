#pragma once
#include "crawl/RobotsCache.h"
#include "parallel/LineSource.h"

#include <functional>
#include <optional>
#include <set>
#include <string>

namespace lt {

// --robots: the lines of another source, each let through only when the
// robots.txt of its page's origin allows it (RFC 9309, RobotsCache's
// rules); a page it keeps out is skipped, "robots.txt disallows it", or,
// when the file could not be had, with the reason the site counts as
// disallowed, which is also told once an origin (say). A line whose
// origin's robots.txt is not known yet waits while it is fetched: the
// fetch is the caller's, which then calls done, and the search is told to
// go on (ready).
// What is said once an origin whose robots.txt could not be had:
// "http://a.example: robots.txt answered HTTP 500: the site counts as
// disallowed"; nothing when the rules came from a file.
std::optional<std::string> unavailableText(const std::string& robotsAddress, const RobotsRules& rules);

class RobotsGate : public LineSource {
public:
    using Done = std::function<void(RobotsAnswer answer)>;
    using Fetch = std::function<void(const std::string& robotsAddress, Done done)>;
    using Clock = std::function<Ms()>;
    using Say = std::function<void(const std::string& text)>;

    RobotsGate(LineSource& inner, RobotsCache& cache, Fetch fetch, Clock clock, std::function<void()> ready,
               Say say = {});

    Answer next(std::int64_t n, Line& line) override;
    std::optional<std::string> delivered(std::int64_t n, const std::string& final,
                                         const std::vector<std::string>& links) override
    {
        return inner_.delivered(n, final, links);
    }
    bool waiting() const override { return !fetching_.empty(); }

    // Whether a page may be asked for where a line's page redirects: each
    // hop of a redirect is judged as a line is. Pending: its origin's
    // robots.txt is being read (asked for now when it was not).
    enum class Verdict { Allowed, Disallowed, Pending };
    // why: set to the reason when Disallowed.
    Verdict verdict(const std::string& address, std::string* why = nullptr);

private:
    // The rules for page, or nothing while its robots.txt is read.
    const RobotsRules* rulesFor(const CrawlAddress& page);

    LineSource& inner_;
    RobotsCache& cache_;
    Fetch fetch_;
    Clock clock_;
    std::function<void()> ready_;
    Say say_;
    // The line asked for and given by the inner source, held until its
    // robots.txt is known.
    std::optional<std::pair<std::int64_t, Line>> held_;
    std::set<std::string> fetching_;
};

} // namespace lt
