/*
 * Checks the files a command line names before a run starts, and reads or writes the two files a
 * saved search keeps in its folder. Each check returns a message that names the file and the
 * option when something is wrong, and nothing when the file will do. The helpers in the anonymous
 * namespace find a path's folder, resolve it through links, and tell regular files and kernel
 * files from the rest, so that two names for one file are caught. The functions keep no state
 * between calls and may be called in any order.
 */
#include "app/headless/CommandFiles.h"

#include "base/Files.h"
#include "base/IoErrors.h"
#include "search/ProgressFile.h"
#include "text/IntegerText.h"
#include "text/LineReader.h"

#include <cerrno>
#include <fcntl.h>
#include <cstdlib>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

namespace lt {

namespace {

// The folder part of a path: "a.txt" gives ".", "/a.txt" gives "/", "out/a.txt" gives "out".
std::string folderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The absolute path with its folder's links resolved, for files that may not
// be there yet.
std::string canonicalPath(const std::string& path)
{
    const std::string absolute = absolutePath(path);
    const std::size_t slash = absolute.rfind('/');
    // Only the folder goes through realpath, which fails on a file that is not there yet; when
    // even the folder cannot be resolved, the plain absolute path is compared.
    char* folder = ::realpath(slash == 0 ? "/" : absolute.substr(0, slash).c_str(), nullptr);
    if (!folder)
        return absolute;
    std::string resolved = folder;
    std::free(folder);
    // A root folder becomes "" because the kept tail starts with its slash: "/tmp/../out.txt"
    // resolves "/tmp/.." to "/" and gives "/out.txt", not "//out.txt".
    return (resolved == "/" ? "" : resolved) + absolute.substr(slash);
}

// Devices (/dev/null, a terminal) and pipes may well be named twice.
bool regularOrMissing(const std::string& path)
{
    struct stat st {};
    // A path that stat cannot reach counts as missing, so it is still compared by name.
    return ::stat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode);
}

bool namesSameFile(const std::string& a, const std::string& b)
{
    // A device or pipe on either side is never reported as a clash, so /dev/null may be named for
    // two outputs.
    if (!regularOrMissing(a) || !regularOrMissing(b))
        return false;
    // sameFile is tried first; when it does not match, the paths with their folders resolved are
    // compared, which also covers files not created yet.
    return sameFile(a, b) || canonicalPath(a) == canonicalPath(b);
}

// procfs and sysfs take a file's opening for writing, and fail its writes.
bool kernelFile(const std::string& path)
{
    struct statfs fs {};
    return ::statfs(path.c_str(), &fs) == 0 && (fs.f_type == PROC_SUPER_MAGIC || fs.f_type == SYSFS_MAGIC);
}

} // namespace

// Each written file is compared with every kept file, then only with the written files after it,
// so each pair is compared once. Empty paths are options not given. The first clash found is the
// one reported.
std::optional<std::string> outputConflict(const std::vector<NamedFile>& written, const std::vector<NamedFile>& kept)
{
    for (std::size_t i = 0; i < written.size(); ++i) {
        const NamedFile& w = written[i];
        if (w.path.empty())
            continue;
        for (const NamedFile& k : kept)
            if (!k.path.empty() && namesSameFile(w.path, k.path))
                return w.role + " names " + k.role + ", " + w.path + ": the run would write over what it reads";
        for (std::size_t j = i + 1; j < written.size(); ++j)
            if (!written[j].path.empty() && namesSameFile(w.path, written[j].path))
                return w.role + " and " + written[j].role + " name the same file, " + w.path;
    }
    return std::nullopt;
}

std::optional<std::string> listFileProblem(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        if (errno == ENOENT) {
            // "linktrawl example.com": an address without its scheme.
            const bool hostLike = path.find('/') == std::string::npos && path.find('.') != std::string::npos;
            return "no address list file at " + path
                + (hostLike ? " (an address given on the command line begins with http:// or https://)" : "");
        }
        return "cannot read the address list " + path + ": " + ioErrorMessage(errno);
    }
    if (S_ISDIR(st.st_mode))
        return path + " is a folder, not an address list file";
    // A pipe or device is not opened here: opening a pipe can wait for a writer, and its content
    // can be read only once.
    if (!S_ISREG(st.st_mode))
        return ::access(path.c_str(), R_OK) == 0
            ? std::nullopt
            : std::optional<std::string>("cannot read the address list " + path + ": " + ioErrorMessage(errno));
    // Opening is the real test of reading; the descriptor is closed at once.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return "cannot read the address list " + path + ": " + ioErrorMessage(errno);
    ::close(fd);
    return std::nullopt;
}

std::optional<std::string> outputFileProblem(const std::string& option, const std::string& path)
{
    struct stat st {};
    // These checks apply only to a file that is there; a missing file is judged by its folder
    // alone.
    if (::stat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode))
            return option + " names a folder, " + path + ", not a file";
        // Checked before access(), which may well say a proc or sysfs file can be written.
        if (kernelFile(path))
            return "cannot write " + path + " (" + option + "): a file of the kernel's, which takes no output";
        if (::access(path.c_str(), W_OK) != 0)
            return "cannot write " + path + " (" + option + "): " + ioErrorMessage(errno);
    }
    const std::string folder = folderOf(path);
    struct stat dir {};
    // The folder must exist and be a folder, not merely some file.
    if (::stat(folder.c_str(), &dir) != 0 || !S_ISDIR(dir.st_mode))
        return "cannot write " + path + " (" + option + "): there is no folder " + folder;
    // The file is written beside itself first, and then takes its place.
    if (::access(folder.c_str(), W_OK | X_OK) != 0)
        return "cannot write " + path + " (" + option + "): " + ioErrorMessage(errno) + " in " + folder;
    return std::nullopt;
}

// "-" is standard input; otherwise any existing file that is not regular counts, and a missing
// path does not.
bool isStreamedList(const std::string& path)
{
    if (path == "-")
        return true;
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode);
}

// The progress file's first line is the list path, read as raw bytes, and its second line the
// position. Any exception, from reading or from a position that is no number, gives none, as a
// missing file does.
std::optional<SavedSearch> savedSearch(const std::string& folder)
{
    try {
        if (!fileExists(folder + kProgressFileName))
            return std::nullopt;
        LineReader in(folder + kProgressFileName);
        SavedSearch saved;
        saved.listPath = in.readLineBytes();
        saved.position = strToInt(in.readLine());
        return saved;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Each address ends with "\n", the last one too: {"a", "b"} gives "a\nb\n".
std::string writeAddressList(const std::string& folder, const std::vector<std::string>& addresses)
{
    std::string text;
    for (const std::string& a : addresses)
        text += a + "\n";
    const std::string path = absolutePath(folder + kAddressListFileName);
    writeFileAtomic(path, text, WriteErrors::CannotCreate);
    return path;
}

} // namespace lt
