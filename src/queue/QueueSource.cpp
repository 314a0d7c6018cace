#include "queue/QueueSource.h"

#include <algorithm>

namespace lt {

QueueSource::QueueSource(Requests requests, ClaimPace::Rules pace, std::function<Ms()> clock,
                         const LinkScope* scope, int depth)
    : requests_(std::move(requests))
    , pace_(pace)
    , clock_(std::move(clock))
    , scope_(scope)
    , depth_(depth)
    , armBatch_(static_cast<std::size_t>(std::max(1, pace.jobs)))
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
    const auto take = chosen();
    if (take == ready_.end())
        return Answer::NotYet; // asked again once lines are armed or one begun before is delivered
    const bool armed = armed_.erase(take->line.number) > 0;
    if (take->tries > 0)
        --retriedReady_;
    if (retriedNext_ == take->line.number) {
        retried_ = n;
        retriedNext_.reset();
    }
    Given& g = given_[n];
    g.claimed = std::move(*take);
    ready_.erase(take);
    const CrawlLine& l = g.claimed.line;
    line = Line{l.address, std::nullopt, std::nullopt, std::nullopt};
    if (depth_ > 0) {
        line.depth = l.depth;
        line.from = l.from;
        if (l.depth > 0)
            line.normalized = l.key;
    }
    if (!loads(g.claimed))
        line.skip = "same page as line " + std::to_string(l.sameAs);
    else if (!armed)
        requests_.begun(l.number);
    claimMore(false);
    return Answer::Given;
}

bool QueueSource::loads(const ClaimedLine& c) const
{
    return !(depth_ > 0 && c.line.sameAs);
}

std::deque<ClaimedLine>::iterator QueueSource::chosen()
{
    std::vector<LineNumber> toArm;
    // Of the lines begun before, the one begun least: while processes die
    // around them, the lines charged most wait.
    if (retriedReady_ > 0 && !retried_ && !retriedNext_) {
        auto least = ready_.end();
        for (auto it = ready_.begin(); it != ready_.end(); ++it)
            if (it->tries > 0 && loads(*it) && (least == ready_.end() || it->tries < least->tries))
                least = it;
        if (least != ready_.end()) {
            retriedNext_ = least->line.number;
            toArm.push_back(least->line.number);
        }
    }
    auto it = ready_.begin();
    for (; it != ready_.end(); ++it) {
        const LineNumber l = it->line.number;
        if (!loads(*it) || (it->tries == 0 && !it->lapsed) || armed_.count(l))
            break;
        if (it->tries > 0 || arming_.count(l))
            continue;
        if (arming_.size() + armed_.size() + toArm.size() >= armBatch_) {
            it = ready_.end(); // the lines behind wait for these
            break;
        }
        toArm.push_back(l);
    }
    if (!toArm.empty()) {
        arming_.insert(toArm.begin(), toArm.end());
        requests_.arm(toArm);
    }
    return it;
}

void QueueSource::armed(const std::vector<LineNumber>& lines)
{
    for (LineNumber l : lines)
        if (arming_.erase(l))
            armed_.insert(l);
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
    for (ClaimedLine& l : lines) {
        retriedReady_ += l.tries > 0;
        ready_.push_back(std::move(l));
    }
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
    const bool retried = retried_ == n;
    if (retried)
        retried_.reset();
    LineResult r;
    r.line = it->second.claimed.line.number;
    r.outcome = outcome;
    r.finalAddress = std::move(final);
    r.output = std::move(output);
    r.report = std::move(report);
    r.links = std::move(it->second.followed);
    given_.erase(it);
    pace_.ended(clock_());
    requests_.complete(std::move(r), retried);
    claimMore(false);
}

std::int64_t QueueSource::runLine(std::int64_t n) const
{
    const auto it = given_.find(n);
    return it == given_.end() ? n : it->second.claimed.line.number;
}

} // namespace lt
