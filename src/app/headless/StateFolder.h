#pragma once
#include "base/FolderLock.h"

#include <memory>
#include <string>

namespace lt {

// The folder a run of the command keeps its files in: the progress and
// filter files and, with --state-dir, the engine's profile (in "engine"
// below it). The folder is held for the whole run, so a second run on it
// refuses instead of sharing the files and the profile.
class StateFolder {
public:
    // dir: the --state-dir (created when missing), or empty for the program
    // folder and the engine's usual profile. Raises lt::Error when the
    // folder cannot be made or another run holds it.
    // mustExist: the folder holds a search to continue, and is not made
    // when it is not there (a mistyped name would otherwise become one).
    explicit StateFolder(const std::string& dir, bool mustExist = false);
    // A folder of the run's own under $TMPDIR (or /tmp), removed with all
    // it holds when the run ends: for a run whose state is kept elsewhere
    // (--queue), so that several run on one machine.
    struct Temporary {};
    explicit StateFolder(Temporary);
    ~StateFolder();
    StateFolder(const StateFolder&) = delete;
    StateFolder& operator=(const StateFolder&) = delete;

    // With a trailing "/".
    const std::string& filesFolder() const { return files_; }
    // Empty for the engine's usual profile folder.
    const std::string& engineFolder() const { return engine_; }

private:
    std::string files_;
    std::string engine_;
    std::unique_ptr<FolderLock> lock_;
    bool temporary_ = false;
};

} // namespace lt
