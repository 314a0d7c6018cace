#pragma once
#include "parallel/LineSink.h"
#include "queue/QueueSource.h"
#include "search/LinkOutput.h"

#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace lt {

// Where the lines of a queue run's process go once read: their links'
// records and report record, formatted as a process alone writes them,
// are completed in the run (QueueSource::ended), and each line counts in
// this process's summary once the run stored it as this process's
// (committed()), as --status counts it.
class QueueSink : public LineSink {
public:
    struct Format {
        OutputFormat format = OutputFormat::Text;
        std::int64_t lineOffset = 0;
        // The record as the report shows it (numbered from the offset).
        std::function<LineRecord(LineRecord)> shown;
        // A line the run stored as this process's: its record as shown.
        std::function<void(const LineRecord&)> credited;
        // An address (a page's or a link's) as the output writes it.
        std::function<std::string(std::string_view)> address;
    };
    // Ends what the run holds of this process, then done.
    using Leave = std::function<void(std::function<void()> done)>;

    QueueSink(QueueSource& source, Format format, Leave leave);

    std::int64_t shownLine(std::int64_t n) const override { return source_.runLine(n); }
    void page(std::int64_t n, const std::string& location, const std::vector<std::string>& links,
              const std::vector<std::string>& texts) override;
    void ended(LineRecord record) override;
    void close(std::function<void()> done) override { leave_(std::move(done)); }

    // A commit carried the results of sent; stored are those the run kept
    // as this process's (the others were another's first).
    void committed(const std::vector<LineNumber>& sent, const std::vector<LineNumber>& stored);

private:
    QueueSource& source_;
    Format format_;
    Leave leave_;
    std::string output_; // the line being delivered: its links' records
    std::map<LineNumber, LineRecord> sent_;
};

} // namespace lt
