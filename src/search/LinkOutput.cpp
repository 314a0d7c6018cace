/*
 * Writes accepted links to a descriptor as plain text, JSON lines or CSV. write() appends each
 * record to an in-memory buffer, putting the CSV header before the first record unless
 * continueFile() already marked it done. flush() sends the buffer out in one writeAll, and sync()
 * adds an fsync for regular files. A failed write sets failed_, after which write, flush and sync
 * do nothing, and raises OutputError with the first buffered line, so every earlier line is known
 * to have reached the output whole.
 */
#include "search/LinkOutput.h"

#include "base/Files.h"
#include "base/IoErrors.h"
#include "text/TextEncoding.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace lt {

namespace {
// Checked only when a new line begins, so the buffer may grow past this by the records of one
// line.
constexpr std::size_t kFlushAt = 64 * 1024;
} // namespace

bool OutputError::readerGone() const
{
    // EPIPE is the error a write gets once the reading end of a pipe has closed.
    return errnum_ == EPIPE;
}

void appendJsonString(std::string& out, std::string_view text)
{
    static const char hex[] = "0123456789abcdef";
    // Each turn escapes the longest valid UTF-8 prefix, then replaces one bad byte with U+FFFD and
    // goes on: "a\xFFb" becomes "a", U+FFFD, "b".
    for (;;) {
        const std::size_t valid = validUtf8Length(text);
        for (const char ch : text.substr(0, valid)) {
            const auto c = static_cast<unsigned char>(ch);
            if (c == '"' || c == '\\') {
                out += '\\';
                out += ch;
            } else if (c < 0x20 || c == 0x7F) {
                out += "\\u00";
                out += hex[c >> 4];
                out += hex[c & 15];
            } else {
                out += ch;
            }
        }
        text.remove_prefix(valid);
        if (text.empty())
            return;
        // A byte that is not UTF-8.
        out += "\xEF\xBF\xBD";
        // One byte is dropped per replacement, so two bad bytes in a row give two U+FFFD.
        text.remove_prefix(1);
    }
}

void appendCsvField(std::string& out, std::string_view text)
{
    // Fields without a comma, quote, CR or LF go out bare; others are quoted with inner quotes
    // doubled, so a"b,c becomes "a""b,c".
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
        out += text;
        return;
    }
    out += '"';
    for (char c : text) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
}

bool LinkOutput::parseFormat(std::string_view name, OutputFormat& format)
{
    // An unknown name leaves format untouched and returns false.
    if (name == "text")
        format = OutputFormat::Text;
    else if (name == "jsonl")
        format = OutputFormat::JsonLines;
    else if (name == "csv")
        format = OutputFormat::Csv;
    else
        return false;
    return true;
}

LinkOutput::LinkOutput(int fd, OutputFormat format) : fd_(fd), format_(format) {}

void LinkOutput::appendRecord(std::string& out, OutputFormat format, std::int64_t line, std::string_view page,
                              std::string_view link, std::string_view anchorText)
{
    switch (format) {
    case OutputFormat::Text:
        out += link;
        out += '\n';
        break;
    case OutputFormat::JsonLines:
        out += "{\"line\":";
        out += std::to_string(line);
        out += ",\"page\":\"";
        appendJsonString(out, page);
        out += "\",\"link\":\"";
        appendJsonString(out, link);
        out += "\",\"text\":\"";
        appendJsonString(out, anchorText);
        out += "\"}\n";
        break;
    case OutputFormat::Csv:
        out += std::to_string(line);
        out += ',';
        appendCsvField(out, page);
        out += ',';
        appendCsvField(out, link);
        out += ',';
        appendCsvField(out, anchorText);
        out += "\r\n";
        break;
    }
}

void LinkOutput::append(std::int64_t line, std::string_view page, std::string_view link, std::string_view anchorText)
{
    if (format_ == OutputFormat::Csv && !headerDone_) {
        buf_ += kCsvHeader;
        headerDone_ = true;
    }
    // The offset changes only the number shown; the buffer bookkeeping in write() keeps the
    // unshifted line.
    appendRecord(buf_, format_, line + lineOffset_, page, link, anchorText);
}

void LinkOutput::write(std::int64_t line, std::string_view page, std::string_view link, std::string_view anchorText)
{
    if (failed_)
        return;
    // A full buffer goes out at a page's boundary only, so a failed write
    // tells exactly which pages were written whole.
    if (buf_.size() >= kFlushAt && line != lastBufferedLine_)
        flush();
    // firstBufferedLine_ is -1 after each flush, so this records the first line in the new buffer,
    // the one an OutputError names.
    if (firstBufferedLine_ < 0)
        firstBufferedLine_ = line;
    // Lets the next call tell whether it continues the same line, so one line's records never
    // straddle a flush.
    lastBufferedLine_ = line;
    append(line, page, link, anchorText);
}

void LinkOutput::flush()
{
    if (failed_ || buf_.empty())
        return;
    // first is saved before the reset because the buffer and its first line are cleared before the
    // error is raised.
    const int err = writeAll(fd_, buf_);
    const std::int64_t first = firstBufferedLine_;
    buf_.clear();
    firstBufferedLine_ = -1;
    if (err) {
        failed_ = true;
        throw OutputError("cannot write the links: " + ioErrorMessage(err), err, first);
    }
}

void LinkOutput::sync(std::int64_t nextLine)
{
    flush();
    if (failed_)
        return;
    struct stat st {};
    // If fstat fails or the descriptor is not a regular file (a pipe or terminal), there is
    // nothing to sync and no error.
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode))
        return;
    // EINVAL and EROFS are passed over; nextLine is used because flush has already emptied the
    // buffer and reset firstBufferedLine_.
    if (::fsync(fd_) != 0 && errno != EINVAL && errno != EROFS) {
        const int err = errno;
        failed_ = true;
        throw OutputError("cannot write the links: " + ioErrorMessage(err), err, nextLine);
    }
}

} // namespace lt
