/*
 * Tallies line records into counts of read, failed and skipped lines, links, HTTP and two-way
 * reads, and failure reasons, then renders them as one closing line. add() takes a full record and
 * addRead() a line known only to be read; describe() formats the totals with grouped numbers and a
 * clock time, listing failure reasons from most to least frequent.
 */
#include "search/RunSummary.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <cstdio>
#include <vector>

namespace lt {

namespace {

// 751 s as "12:31", 3,725 s as "1:02:05".
std::string clockTime(double seconds)
{
    // Negative time counts as 0, and rounding goes to the nearest second: 59.6 s becomes 60 and
    // shows "1:00".
    const auto s = static_cast<std::int64_t>(std::llround(std::max(seconds, 0.0)));
    char buf[32];
    // Hours appear from 3600 s on; then minutes wrap at 60 and always take two digits.
    if (s >= 3600)
        std::snprintf(buf, sizeof buf, "%lld:%02lld:%02lld", static_cast<long long>(s / 3600),
                      static_cast<long long>(s / 60 % 60), static_cast<long long>(s % 60));
    else
        std::snprintf(buf, sizeof buf, "%lld:%02lld", static_cast<long long>(s / 60), static_cast<long long>(s % 60));
    return buf;
}

} // namespace

std::string counted(std::int64_t n, const char* one, const char* many)
{
    // Only exactly 1 takes the singular, so 0 gives "0 lines".
    return groupedNumber(n) + " " + (n == 1 ? one : many);
}

std::string groupedNumber(std::int64_t n)
{
    // The sign is set aside, then a comma goes in every three digits from the right: 1234567 gives
    // "1,234,567".
    std::string digits = std::to_string(n < 0 ? -n : n);
    for (std::size_t at = digits.size(); at > 3; at -= 3)
        digits.insert(at - 3, ",");
    return n < 0 ? "-" + digits : digits;
}

std::string RunSummary::reasonKind(const std::string& reason)
{
    if (reason.rfind("HTTP ", 0) == 0) {
        // The kind runs to the space after the code; with no such space find gives npos and the
        // whole reason is kept.
        const std::size_t end = reason.find(' ', 5);
        return reason.substr(0, end);
    }
    // Otherwise the kind ends at the first " (" or ";", whichever comes first: "timeout; retried"
    // gives "timeout", and a reason with neither stays whole.
    std::size_t end = std::min(reason.find(" ("), reason.find(';'));
    return reason.substr(0, end);
}

void RunSummary::add(const LineRecord& r)
{
    ++lines_;
    links_ += r.links;
    // A null via (a page not read) counts toward neither HTTP tally.
    if (r.via && std::string_view(r.via) == "http")
        ++overHttp_;
    if (r.via && std::string_view(r.via) == "both")
        ++bothWays_;
    differed_ += !r.differed.empty();
    switch (r.outcome) {
    case LineRecord::Outcome::Read:
        ++read_;
        break;
    case LineRecord::Outcome::Failed:
        ++failed_;
        // A failure with no reason is counted under "unknown".
        ++reasons_[reasonKind(r.reason.value_or("unknown"))];
        break;
    case LineRecord::Outcome::Skipped:
        ++skipped_;
        // Skips caused by a failure are kept apart so failures() can count them.
        failedSkips_ += r.failedSkip;
        break;
    }
}

void RunSummary::addRead(std::int64_t links)
{
    ++lines_;
    ++read_;
    links_ += links;
}

std::string RunSummary::describe(double seconds, const RunEnding& ending) const
{
    char rate[32];
    // The rate counts every line, not only read ones, and is 0 for zero time: 1,000 lines in 751 s
    // give "1.33".
    std::snprintf(rate, sizeof rate, "%.2f", seconds > 0 ? static_cast<double>(lines_) / seconds : 0.0);
    std::string out;
    if (ending.stoppedAfter) {
        out = (*ending.stoppedAfter == 0 ? std::string("stopped before line 1")
                                         : "stopped after line " + groupedNumber(*ending.stoppedAfter))
            + (ending.total ? " of " + groupedNumber(*ending.total) : std::string()) + "; ";
    }
    out += counted(lines_, "line", "lines") + " in " + clockTime(seconds) + " (" + rate
        + " pages/s): " + groupedNumber(read_) + " read";
    if (failed_ > 0) {
        // The most frequent reasons first.
        std::vector<std::pair<std::string, std::int64_t>> byCount(reasons_.begin(), reasons_.end());
        // stable_sort keeps the map's alphabetical order among reasons with equal counts.
        std::stable_sort(byCount.begin(), byCount.end(), [](auto& a, auto& b) { return a.second > b.second; });
        out += ", " + groupedNumber(failed_) + " failed (";
        for (std::size_t i = 0; i < byCount.size(); ++i)
            out += (i ? ", " : "") + groupedNumber(byCount[i].second) + " " + byCount[i].first;
        out += ")";
    }
    if (skipped_ > 0)
        out += ", " + groupedNumber(skipped_) + " skipped";
    out += "; " + counted(links_, "link", "links");
    // Only a run that read over plain HTTP says how.
    if (overHttp_ + bothWays_ > 0)
        out += "; " + groupedNumber(overHttp_) + " read over HTTP, " + groupedNumber(bothWays_) + " both ways ("
            + counted(differed_, "differed", "differed") + ")";
    if (unreadSources_ > 0)
        out += "; " + counted(unreadSources_, "sitemap or robots.txt", "sitemaps or robots.txt files") + " not read";
    // The pages a crawl left unread count only when there are any.
    if (ending.leftWaiting > 0)
        out += "; " + counted(ending.leftWaiting, "page", "pages") + " left waiting by --max-pages";
    // The command to go on is named only for a stopped run that has one.
    if (ending.stoppedAfter && !ending.goOn.empty())
        out += "; to go on: " + ending.goOn;
    return out;
}

} // namespace lt
