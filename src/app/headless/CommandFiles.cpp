#include "app/headless/CommandFiles.h"

#include "base/Files.h"
#include "base/IoErrors.h"
#include "search/ProgressFile.h"
#include "text/IntegerText.h"
#include "text/LineReader.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lt {

namespace {

std::string folderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

} // namespace

std::optional<std::string> listFileProblem(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        if (errno == ENOENT)
            return "no address list file at " + path;
        return "cannot read the address list " + path + ": " + ioErrorMessage(errno);
    }
    if (S_ISDIR(st.st_mode))
        return path + " is a folder, not an address list file";
    if (!S_ISREG(st.st_mode))
        return ::access(path.c_str(), R_OK) == 0
            ? std::nullopt
            : std::optional<std::string>("cannot read the address list " + path + ": " + ioErrorMessage(errno));
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return "cannot read the address list " + path + ": " + ioErrorMessage(errno);
    ::close(fd);
    return std::nullopt;
}

std::optional<std::string> outputFileProblem(const std::string& option, const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode))
            return option + " names a folder, " + path + ", not a file";
        if (::access(path.c_str(), W_OK) != 0)
            return "cannot write " + path + " (" + option + "): " + ioErrorMessage(errno);
    }
    const std::string folder = folderOf(path);
    struct stat dir {};
    if (::stat(folder.c_str(), &dir) != 0 || !S_ISDIR(dir.st_mode))
        return "cannot write " + path + " (" + option + "): there is no folder " + folder;
    // The file is written beside itself first, and then takes its place.
    if (::access(folder.c_str(), W_OK | X_OK) != 0)
        return "cannot write " + path + " (" + option + "): " + ioErrorMessage(errno) + " in " + folder;
    return std::nullopt;
}

bool isStreamedList(const std::string& path)
{
    if (path == "-")
        return true;
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode);
}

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

std::string writeAddressList(const std::string& folder, const std::vector<std::string>& addresses)
{
    std::string text;
    for (const std::string& a : addresses)
        text += a + "\n";
    const std::string path = absolutePath(folder + "linktrawl-addresses.txt");
    writeFileAtomic(path, text, WriteErrors::CannotCreate);
    return path;
}

} // namespace lt
