/*
 * Finds or makes the folder a run keeps its files in, and holds a FolderLock on it while the
 * object lives, so a second run on the same folder is refused. A named folder loses its trailing
 * slashes, is created with its parents, and gets an "engine" path below it. An empty name uses the
 * program folder and leaves the engine path empty. The temporary form makes a fresh folder under
 * $TMPDIR or /tmp and removes it, with all it holds, on destruction.
 */
#include "app/headless/StateFolder.h"

#include "base/Error.h"
#include "base/FolderLock.h"
#include "base/IoErrors.h"
#include "search/ProgramFolder.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lt {

namespace {
// Creates each prefix in turn: "/a/b" tries "/a", then "/a/b". EEXIST counts as success, so
// parents that already exist pass.
void makeFolder(const std::string& path)
{
    // Each missing parent in turn, as mkdir -p does.
    for (std::size_t slash = path.find('/', 1); ; slash = path.find('/', slash + 1)) {
        const std::string part = path.substr(0, slash);
        if (::mkdir(part.c_str(), 0777) != 0 && errno != EEXIST)
            throw Error("cannot make the state folder " + path + ": " + ioErrorMessage(errno));
        if (slash == std::string::npos)
            break;
    }
}
} // namespace

StateFolder::StateFolder(const std::string& dir, bool mustExist)
{
    if (dir.empty()) {
        files_ = programFolder();
    } else {
        std::string folder = dir;
        // "state//" becomes "state"; the size check keeps a bare "/" as it is.
        while (folder.size() > 1 && folder.back() == '/')
            folder.pop_back();
        struct stat st {};
        if (mustExist && ::stat(folder.c_str(), &st) != 0)
            throw Error("there is no saved search to continue: there is no state folder " + folder);
        makeFolder(folder);
        files_ = folder + "/";
        engine_ = files_ + "engine";
    }
    lock_ = std::make_unique<FolderLock>(files_);
    bool held = false;
    try {
        held = lock_->tryTake();
    } catch (const FileError& e) {
        throw Error("cannot use the state folder " + files_ + ": " + e.what());
    }
    if (!held)
        throw Error("the state folder " + files_ + " is in use by another search (linktrawl or the window "
                    "program); give each run a --state-dir of its own");
}

StateFolder::StateFolder(Temporary) : temporary_(true)
{
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/linktrawl-XXXXXX";
    if (!::mkdtemp(pattern.data()))
        throw Error("cannot make a state folder in " + pattern.substr(0, pattern.rfind('/')) + ": "
                    + ioErrorMessage(errno));
    files_ = pattern + "/";
    engine_ = files_ + "engine";
    lock_ = std::make_unique<FolderLock>(files_);
    lock_->tryTake();
}

StateFolder::~StateFolder()
{
    if (!temporary_)
        return;
    lock_.reset();
    std::error_code ignored;
    // The error_code form of remove_all keeps the destructor from throwing when the removal fails.
    std::filesystem::remove_all(files_, ignored);
}

} // namespace lt
