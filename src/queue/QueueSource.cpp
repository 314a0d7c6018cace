#include "queue/QueueSource.h"

namespace lt {

QueueSource::QueueSource(Requests requests, ClaimPace::Rules pace, std::function<Ms()> clock,
                         const LinkScope* scope, int depth)
    : requests_(std::move(requests)), pace_(pace), clock_(std::move(clock)), scope_(scope), depth_(depth)
{
}

void QueueSource::claimMore(bool starving)
{
    if (claiming_ || done_ || stopped_)
        return;
    const int held = static_cast<int>(given_.size() + ready_.size());
    const int max = pace_.toClaim(clock_(), held, static_cast<int>(ready_.size()), starving);
    if (max <= 0)
        return;
    claiming_ = true;
    asked_ = max;
    // The run had fewer lines free than asked: more may come (lines given
    // back, a crawl's), but not at once.
    requests_.claim(max, dry_);
}

LineSource::Answer QueueSource::next(std::int64_t n, Line& line)
{
    if (ready_.empty()) {
        if (done_)
            return Answer::End;
        claimMore(true);
        return Answer::NotYet;
    }
    Given& g = given_[n];
    g.claimed = std::move(ready_.front());
    ready_.pop_front();
    const CrawlLine& l = g.claimed.line;
    line = Line{l.address, std::nullopt, std::nullopt, std::nullopt};
    if (depth_ > 0) {
        line.depth = l.depth;
        line.from = l.from;
        if (l.depth > 0)
            line.normalized = l.key;
        if (l.sameAs)
            line.skip = "same page as line " + std::to_string(l.sameAs);
    }
    if (!line.skip)
        requests_.begun(l.number);
    claimMore(false);
    return Answer::Given;
}

std::optional<std::string> QueueSource::delivered(std::int64_t n, const std::string& final,
                                                  const std::vector<std::string>& links)
{
    // Whether the page was read before as another line is the run's to
    // say once the line's delivery is applied: the output leaves it out.
    const auto it = given_.find(n);
    if (it == given_.end() || !scope_ || links.empty())
        return std::nullopt;
    const CrawlLine& l = it->second.claimed.line;
    if (l.depth < depth_ && !l.sameAs) {
        // A seed is judged by where its own page ended too.
        const bool seed = l.seed == l.number;
        it->second.followed = scope_->followed(seedAddresses(l.seedAddress, seed ? final : l.seedFinal), links);
    }
    return std::nullopt;
}

void QueueSource::claimed(std::vector<ClaimedLine> lines, bool runDone)
{
    claiming_ = false;
    dry_ = static_cast<int>(lines.size()) < asked_;
    for (ClaimedLine& l : lines)
        ready_.push_back(std::move(l));
    if (lines.empty() && runDone && ready_.empty()) {
        done_ = true;
        return;
    }
    // None free now: ask again after a pause, not at once.
    if (ready_.empty()) {
        if (!stopped_) {
            claiming_ = true;
            asked_ = std::max(1, pace_.wanted(clock_()) - static_cast<int>(given_.size()));
            requests_.claim(asked_, true);
        }
        return;
    }
    claimMore(false);
}

void QueueSource::ended(std::int64_t n, LineOutcome outcome, std::optional<std::string> final, std::string output,
                        std::string report)
{
    const auto it = given_.find(n);
    if (it == given_.end())
        return;
    LineResult r;
    r.line = it->second.claimed.line.number;
    r.outcome = outcome;
    r.finalAddress = std::move(final);
    r.output = std::move(output);
    r.report = std::move(report);
    r.links = std::move(it->second.followed);
    given_.erase(it);
    pace_.ended(clock_());
    requests_.complete(std::move(r));
    claimMore(false);
}

std::int64_t QueueSource::runLine(std::int64_t n) const
{
    const auto it = given_.find(n);
    return it == given_.end() ? n : it->second.claimed.line.number;
}

} // namespace lt
