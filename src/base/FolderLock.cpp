/*
 * Takes and drops an exclusive, non-blocking flock on a folder, held through an open descriptor of
 * that folder. Closing the descriptor lets the lock go.
 */
#include "base/FolderLock.h"

#include "base/IoErrors.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace lt {

bool FolderLock::tryTake()
{
    if (fd_ >= 0)
        return true;
    // O_CLOEXEC keeps programs started by this process from inheriting the descriptor, and with it
    // the lock.
    const int fd = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        throwIoError(errno, folder_);
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    fd_ = fd;
    return true;
}

void FolderLock::release()
{
    if (fd_ < 0)
        return;
    ::close(fd_);
    fd_ = -1;
}

bool FolderLock::heldElsewhere()
{
    if (fd_ >= 0)
        return false;
    try {
        if (!tryTake())
            return true;
    } catch (...) {
        // A folder that cannot be opened is reported as not held elsewhere.
        return false;
    }
    // The lock was free, so it is let go at once and only the check is left.
    release();
    return false;
}

} // namespace lt
