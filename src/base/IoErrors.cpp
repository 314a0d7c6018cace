/*
 * Maps errno values to the runtime's file error messages and raises them as Error or FileError.
 * Several errno values share one message, and any other value shows its own number after "I/O
 * error ".
 */
#include "base/IoErrors.h"

#include "base/Error.h"

#include <cerrno>

namespace lt {

std::string ioErrorMessage(int errnum)
{
    switch (errnum) {
    case ENOENT:
        return "File not found";
    case EINVAL:
    case ENAMETOOLONG:
    case ENOTDIR:
    case EISDIR:
    case ELOOP:
        return "Invalid filename";
    case EMFILE:
    case ENFILE:
        return "Too many open files";
    case EACCES:
    case EPERM:
    case EROFS:
    case ETXTBSY:
        return "File access denied";
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return "Disk full";
    default:
        return "I/O error " + std::to_string(errnum);
    }
}

void throwIoError(int errnum, const std::string& path)
{
    // With no path there is no file to name, so a plain Error is raised.
    if (path.empty())
        throw Error(ioErrorMessage(errnum));
    throw FileError(ioErrorMessage(errnum), path);
}

void throwCannotOpen(const std::string& path)
{
    // The path is already in the message, so messageNamingFile returns it unchanged.
    throw FileError("Cannot open file " + path, path);
}

void throwCannotCreate(const std::string& path)
{
    throw FileError("Cannot create file " + path, path);
}

} // namespace lt
