/*
 * Opens the --output and --report files for a headless run and keeps their contents in step with
 * the run's checkpoints. prepareRunFiles settles the address list and the position a continued run
 * starts from, then builds RunFiles. Its open either truncates each file or cuts it back to the
 * length OutputMarks holds for that position. checkpoint later syncs both files and notes their
 * lengths under a new position, which a later run reads back through sizeAt.
 */
#include "app/headless/RunFiles.h"

#include "app/headless/CommandFiles.h"

#include "base/Error.h"
#include "base/Files.h"
#include "base/IoErrors.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lt {

namespace {

[[noreturn]] void fail(const std::string& what, const std::string& path, int err)
{
    // The message joins the action, the path and the system's text for err.
    throw FileError(what + " " + path + ": " + ioErrorMessage(err), path);
}

void writeAll(int fd, const std::string& text, const std::string& path)
{
    // A short write only advances done: with 10 bytes and a first write of 4, the next call writes
    // the remaining 6 from offset 4. EINTR retries without moving.
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            fail("cannot write", path, errno);
        done += static_cast<std::size_t>(n);
    }
}

// Files are written only at their end after open seeks there, so the current offset is the length.
std::int64_t lengthOf(int fd, const std::string& path)
{
    const off_t at = ::lseek(fd, 0, SEEK_CUR);
    if (at < 0)
        fail("cannot write", path, errno);
    return at;
}

} // namespace

RunFiles::RunFiles(const HeadlessOptions& options, const std::string& filesFolder,
                   std::optional<std::int64_t> position)
    : marks_(filesFolder + kOutputMarksFileName)
{
    try {
        outputContinued_ = open(output_, options.outputFile, position);
        open(report_, options.reportFile, position);
    } catch (...) {
        // The destructor does not run when the constructor throws, so the output descriptor opened
        // before a failing report open is closed here.
        if (output_.fd >= 0)
            ::close(output_.fd);
        throw;
    }
}

RunFiles::~RunFiles()
{
    for (const File* f : {&output_, &report_})
        if (f->fd >= 0)
            ::close(f->fd);
}

bool RunFiles::open(File& file, const std::string& given, std::optional<std::int64_t> position)
{
    if (given.empty())
        return false;
    file.path = absolutePath(given);
    // Without a position or a recorded length the file is opened with O_TRUNC and starts empty.
    const std::optional<std::int64_t> keep = position ? marks_.sizeAt(*position, file.path) : std::nullopt;
    const int fd = ::open(file.path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (keep ? 0 : O_TRUNC), 0666);
    if (fd < 0)
        fail("cannot create", file.path, errno);
    file.fd = fd;
    if (!keep)
        return false;
    // What was written after the mark belongs to lines the continued
    // search reads again.
    struct stat st {};
    // Only regular files are measured and cut back; a pipe or terminal is written on as it is.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        if (st.st_size < *keep)
            throw FileError("cannot continue " + file.path + ": it is shorter than at the last checkpoint; give the "
                            "continued search another file", file.path);
        if (::ftruncate(fd, *keep) != 0)
            fail("cannot continue", file.path, errno);
    }
    ::lseek(fd, 0, SEEK_END);
    // A kept length of 0 leaves the file empty, so it does not count as continued.
    return *keep > 0;
}

void RunFiles::report(const LineRecord& record)
{
    if (report_.fd >= 0)
        writeAll(report_.fd, reportLine(record), report_.path);
}

void RunFiles::checkpoint(std::int64_t position)
{
    if (output_.fd < 0 && report_.fd < 0)
        return;
    OutputMarks::Sizes sizes;
    for (const File* f : {&output_, &report_}) {
        if (f->fd < 0)
            continue;
        struct stat st {};
        const bool regular = ::fstat(f->fd, &st) == 0 && S_ISREG(st.st_mode);
        // EINVAL and EROFS mean the descriptor cannot be synced this way, not that a write was
        // lost.
        if (regular && ::fsync(f->fd) != 0 && errno != EINVAL && errno != EROFS)
            fail("cannot write", f->path, errno);
        if (regular)
            sizes.emplace_back(f->path, lengthOf(f->fd, f->path));
    }
    marks_.note(position, sizes);
}

std::unique_ptr<RunFiles> prepareRunFiles(HeadlessOptions& options, const std::string& filesFolder)
{
    // Kept in the state folder, so that --continue finds them.
    if (!options.addresses.empty())
        options.listFile = writeAddressList(filesFolder, options.addresses);
    const std::optional<SavedSearch> saved = savedSearch(filesFolder);
    // --resume uses the saved position only when the saved search read the same list, compared as
    // absolute paths.
    if (options.resume && saved && saved->listPath == absolutePath(options.listFile))
        options.continueAfter = HeadlessOptions::kSavedPosition;
    std::optional<std::int64_t> position;
    if (options.continueAfter)
        position = *options.continueAfter != HeadlessOptions::kSavedPosition
            ? std::optional<std::int64_t>(*options.continueAfter)
            : saved ? std::optional<std::int64_t>(std::max(saved->position, 0)) : std::nullopt;
    return std::make_unique<RunFiles>(options, filesFolder, position);
}

} // namespace lt
