#pragma once
#include "crawl/CrawlScope.h"
#include "crawl/Frontier.h"
#include "parallel/LineSource.h"

#include <functional>
#include <optional>
#include <string>

namespace lt {

// The lines of a crawl: the list's, then the pages their links lead to,
// numbered breadth first by the frontier. The list is read as lines are
// asked for; a page's links (all it showed, before the output's filters)
// are followed as far as the scope and --depth allow when it is delivered.
// A line the frontier knows to be a page read before is skipped, its page
// not loaded again.
class CrawlSource : public LineSource {
public:
    using Next = std::function<std::optional<std::string>()>;

    // depth: --depth; the frontier and the scope outlive the source.
    CrawlSource(Frontier& frontier, const LinkScope& scope, int depth, Next list);

    Answer next(std::int64_t n, Line& line) override;
    std::optional<std::string> delivered(std::int64_t n, const std::string& final,
                                         const std::vector<std::string>& links) override;

    // Lines numbered so far, for a progress line.
    std::int64_t known() const { return known_; }

private:
    // Reads one more line of the list into the frontier; false at its end.
    bool readList();

    Frontier& frontier_;
    const LinkScope& scope_;
    int depth_;
    Next list_;
    std::int64_t listRead_ = 0;
    bool listEnded_ = false;
    std::int64_t known_ = 0;
};

} // namespace lt
