#pragma once
#include <string>

namespace lt {

// The lock a program takes on the folder of its progress and filter files
// while it searches with them, so that two searches (the window program's
// and linktrawl's, or two linktrawl runs) never write over each other's
// saved search. An advisory lock on the folder itself (flock), let go with
// the process at the latest.
class FolderLock {
public:
    explicit FolderLock(std::string folder) : folder_(std::move(folder)) {}
    ~FolderLock() { release(); }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    // Takes the lock unless another holds it; true when this holds it.
    // Raises lt::FileError when the folder cannot be opened.
    bool tryTake();
    void release();
    bool held() const { return fd_ >= 0; }
    // Whether another program holds it now (this one not).
    bool heldElsewhere();

    const std::string& folder() const { return folder_; }

private:
    std::string folder_;
    int fd_ = -1;
};

} // namespace lt
