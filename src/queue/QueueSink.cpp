/*
 * Turns one queue process's search output into the run's records. page() appends each link's
 * record to output_, numbered by the line's run number plus lineOffset. ended() hands that buffer
 * and the formatted report to QueueSource::ended and keeps the shown record in sent_ by run
 * number. committed() credits the stored lines and forgets the sent ones. Every page() call for a
 * line must come before that line's ended(), because ended() takes the whole buffer.
 */
#include "queue/QueueSink.h"

namespace lt {

QueueSink::QueueSink(QueueSource& source, Format format, Leave leave)
    : source_(source), format_(std::move(format)), leave_(std::move(leave))
{
}

void QueueSink::page(std::int64_t n, const std::string& location, const std::vector<std::string>& links,
                     const std::vector<std::string>& texts)
{
    const std::int64_t shown = source_.runLine(n) + format_.lineOffset;
    const auto form = [this](const std::string& a) { return format_.address ? format_.address(a) : a; };
    const std::string page = form(location);
    // A link with no matching entry in texts gets an empty text.
    for (std::size_t i = 0; i < links.size(); ++i)
        LinkOutput::appendRecord(output_, format_.format, shown, page, form(links[i]),
                                 i < texts.size() ? std::string_view(texts[i]) : std::string_view());
}

void QueueSink::ended(LineRecord record)
{
    const std::int64_t n = record.line;
    // The run number is read before source_.ended erases the line; after that, runLine would
    // return n itself.
    const LineNumber runLine = source_.runLine(n);
    record.line = runLine;
    const LineOutcome outcome = record.outcome == LineRecord::Outcome::Read ? LineOutcome::Read
        : record.outcome == LineRecord::Outcome::Failed                   ? LineOutcome::Failed
                                                                          : LineOutcome::Skipped;
    // The final address is copied before record is moved into the formatter.
    std::optional<std::string> final = record.final;
    LineRecord shown = format_.shown(std::move(record));
    std::string report = reportLine(shown);
    sent_[runLine] = std::move(shown);
    std::string output;
    // The swap leaves output_ empty for the next line.
    output.swap(output_);
    source_.ended(n, outcome, std::move(final), std::move(output), std::move(report));
}

void QueueSink::committed(const std::vector<LineNumber>& sent, const std::vector<LineNumber>& stored)
{
    for (LineNumber n : stored) {
        const auto it = sent_.find(n);
        // A line is credited only if it is still held, so a line already dropped by an earlier
        // commit is not credited twice.
        if (it != sent_.end() && format_.credited)
            format_.credited(it->second);
    }
    // Every sent line is dropped, stored or not.
    for (LineNumber n : sent)
        sent_.erase(n);
}

} // namespace lt
