/*
 * Fits the crawl's Frontier to the LineSource interface. next asks the frontier for line n and
 * feeds it the list one line at a time until the frontier can number n or the list ends. delivered
 * hands the frontier a page's final address and the links the scope lets it follow, which numbers
 * the new lines. known_ holds the highest line given.
 */
#include "parallel/CrawlSource.h"

namespace lt {

CrawlSource::CrawlSource(Frontier& frontier, const LinkScope& scope, int depth, Next list)
    : frontier_(frontier), scope_(scope), depth_(depth), list_(std::move(list))
{
}

bool CrawlSource::readList()
{
    // Once ended, the list is not called again.
    if (listEnded_)
        return false;
    std::optional<std::string> address = list_();
    // A list cut by --max-pages ends there.
    if (!address || !frontier_.addListLine(listRead_ + 1, *address)) {
        frontier_.endList();
        listEnded_ = true;
        return false;
    }
    ++listRead_;
    return true;
}

LineSource::Answer CrawlSource::next(std::int64_t n, Line& line)
{
    for (;;) {
        const LineAnswer a = frontier_.line(n);
        if (a.state == LineState::Known) {
            known_ = std::max(known_, n);
            line = Line{a.line.address, a.line.depth, a.line.from, std::nullopt};
            // List lines, at depth 0, keep normalized empty.
            if (a.line.depth > 0)
                line.normalized = a.line.key;
            if (a.line.sameAs)
                line.skip = "same page as line " + std::to_string(a.line.sameAs);
            return Answer::Given;
        }
        if (a.state == LineState::End)
            return Answer::End;
        // More of the list may number it; its end numbers the links that
        // waited for it.
        if (readList())
            continue;
        // Ending the list may have numbered links that waited for it, so line n is asked for once
        // more; NotYet means a delivery may still number it.
        const LineState after = frontier_.line(n).state;
        if (after != LineState::Known)
            return after == LineState::End ? Answer::End : Answer::NotYet;
    }
}

std::optional<std::string> CrawlSource::delivered(std::int64_t n, const std::string& final,
                                                  const std::vector<std::string>& links)
{
    const LineAnswer a = frontier_.line(n);
    std::vector<CrawlAddress> followed;
    // Links of a page at --depth are not followed.
    if (a.state == LineState::Known && a.line.depth < depth_ && !links.empty()) {
        // A seed is judged by where its own page ended too.
        const bool seed = a.line.seed == n;
        followed = scope_.followed(seedAddresses(a.line.seedAddress, seed ? final : a.line.seedFinal), links);
    }
    // An empty final reaches the frontier as no address.
    const Delivery d = frontier_.deliver(
        n, final.empty() ? std::nullopt : std::optional<std::string_view>(final), followed);
    if (d.sameAs)
        return "same page as line " + std::to_string(d.sameAs);
    return std::nullopt;
}

} // namespace lt
