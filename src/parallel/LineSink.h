#pragma once
#include "search/LineRecord.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace lt {

// Where the search's lines go once read, in line order: the local files
// (links, report, checkpoints), or a shared run's queue. The counterpart
// of LineSource.
class LineSink {
public:
    virtual ~LineSink() = default;
    // The number line n of the search has in records and messages.
    virtual std::int64_t shownLine(std::int64_t n) const { return n; }
    // The search starts at position (lines done before it).
    virtual void open(std::int64_t /*position*/) {}
    // Line n's page: the links written for it, each once, with the text of
    // each when texts are read. Raises what writing raises.
    virtual void page(std::int64_t n, const std::string& location, const std::vector<std::string>& links,
                      const std::vector<std::string>& texts) = 0;
    // What became of line n, after its page: every line, in order, numbered
    // as the search numbers it. Raises what writing raises.
    virtual void ended(LineRecord record) = 0;
    // The search has ended: what it ended is made to last, then done is
    // called on the owner's thread.
    virtual void close(std::function<void()> done) = 0;
};

} // namespace lt
