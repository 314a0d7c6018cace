/*
 * Collects text in buf_ and records where each line's CR LF ends. Once a write would pass 1 MiB,
 * flush hands the buffer to writeAll. flush counts as written only the lines whose end reached the
 * file, then empties the buffer even after an error.
 */
#include "text/LineWriter.h"

#include "base/Files.h"
#include "base/IoErrors.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace lt {

LineWriter::~LineWriter()
{
    if (fd_ >= 0) {
        try {
            // A destructor must not throw, so flush errors are dropped here; close reports them.
            flush();
        } catch (...) {
        }
        ::close(fd_);
    }
}

void LineWriter::create(const std::string& path)
{
    // An empty path is refused with ENOENT, and no path is named in the error.
    if (path.empty())
        throwIoError(ENOENT);
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        throwIoError(errno, path);
    // The old file is closed only once the new one is open; its unflushed text is dropped.
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = fd;
    path_ = path;
    buf_.clear();
    buf_.reserve(kFlushAt + 4096);
    lineEnds_.clear();
    linesWritten_ = 0;
}

void LineWriter::flush()
{
    std::size_t written = 0;
    const int err = fd_ < 0 ? 0 : writeAll(fd_, buf_, &written);
    // Lines whose end offset is at most written have reached the file: ends {5, 12, 20} with 12
    // bytes written count 2.
    const auto ended = std::upper_bound(lineEnds_.begin(), lineEnds_.end(), written) - lineEnds_.begin();
    linesWritten_ += ended;
    // Text left unwritten after an error is dropped, not retried.
    buf_.clear();
    lineEnds_.clear();
    if (err)
        throwIoError(err, path_);
}

void LineWriter::close()
{
    if (fd_ < 0)
        return;
    int err = 0;
    try {
        flush();
    } catch (...) {
        ::close(fd_);
        // Reset before rethrowing, so the destructor does not flush or close again.
        fd_ = -1;
        throw;
    }
    if (::close(fd_) != 0 && errno != EINTR)
        err = errno;
    fd_ = -1;
    if (err)
        throwIoError(err, path_);
}

} // namespace lt
