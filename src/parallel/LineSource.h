#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace lt {

// Where the search's lines come from: the list, read in order, or a crawl
// whose lines grow as its pages are delivered (CrawlSource).
class LineSource {
public:
    struct Line {
        std::string address;
        // A crawled line: its depth and the line that found it.
        std::optional<int> depth;
        std::optional<std::int64_t> from;
        // Why the line is not loaded, when it is not ("same page as line 7").
        std::optional<std::string> skip;
        // The skip is for a failure (its robots.txt could not be read),
        // not by choice.
        bool failedSkip = false;
        // A found page's address as the crawl knows it (normalized, no
        // fragment), where address is the link as it was found.
        std::string normalized = {};
    };
    enum class Answer {
        Given,  // line is filled in
        NotYet, // a line still to be delivered may add it: ask again after a delivery
        End,    // there is none, and never will be
    };

    virtual ~LineSource() = default;
    // Line n; lines are asked for in order. Raises what reading the list
    // raises.
    virtual Answer next(std::int64_t n, Line& line) = 0;
    // Line n is delivered, in order: the address its page ended at (empty
    // when it showed none, was skipped or failed) and every link it showed,
    // before the filters. Why its links are not written, when they are not
    // (its page was read already as another line).
    virtual std::optional<std::string> delivered(std::int64_t /*n*/, const std::string& /*final*/,
                                                 const std::vector<std::string>& /*links*/)
    {
        return std::nullopt;
    }
    // A line comes without a delivery (a robots.txt being fetched): the
    // search waits for it even with nothing in flight.
    virtual bool waiting() const { return false; }
};

// The lines of a list: next() gives its next address, nothing at its end.
class ListSource : public LineSource {
public:
    using Next = std::function<std::optional<std::string>()>;
    explicit ListSource(Next next) : next_(std::move(next)) {}
    Answer next(std::int64_t, Line& line) override
    {
        std::optional<std::string> address = next_();
        if (!address)
            return Answer::End;
        line = Line{std::move(*address), {}, {}, {}};
        return Answer::Given;
    }

private:
    Next next_;
};

} // namespace lt
