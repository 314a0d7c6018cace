/*
 * Keeps each page's latest look at its open data requests and the run's slowest answer, and
 * staysOpen() weighs both against the rules.
 */
#include "parallel/OpenAcrossPages.h"

#include <algorithm>

namespace lt {

void OpenAcrossPages::look(int page, const std::vector<std::pair<std::string, double>>& open, Ms now)
{
    Look& l = looks_[page];
    l.at = now;
    l.open.clear();
    // Ages become the times each request was asked for, so later calls measure how long it has
    // been open without a new look.
    for (const auto& [address, ageMs] : open)
        l.open.emplace_back(address, now - static_cast<Ms>(ageMs));
}

void OpenAcrossPages::answered(double tookMs)
{
    slowestAnswerMs_ = std::max(slowestAnswerMs_, tookMs);
}

double OpenAcrossPages::waitMs() const
{
    // With answerTimes 2 and a slowest answer of 3000 ms the wait is 6000 ms, unless leastWaitMs
    // is higher.
    return std::max(rules_.leastWaitMs, rules_.answerTimes * slowestAnswerMs_);
}

bool OpenAcrossPages::staysOpen(const std::string& address, Ms now) const
{
    const double wait = waitMs();
    int pages = 0;
    for (const auto& [page, look] : looks_) {
        if (now - look.at > rules_.staleMs)
            continue;
        const bool long_ = std::any_of(look.open.begin(), look.open.end(), [&](const auto& o) {
            return o.first == address && static_cast<double>(now - o.second) >= wait;
        });
        if (long_ && ++pages >= rules_.pages)
            return true;
    }
    return false;
}

} // namespace lt
