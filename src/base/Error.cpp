/*
 * Formats error text for display: a closing period for the error box, and a FileError's path in
 * front of its message.
 */
#include "base/Error.h"

namespace lt {

std::string errorBoxText(const std::string& message)
{
    // "Disk full" gets a period; "Done!" keeps only its '!', since '!' sorts before '.'. A message
    // already ending in '.' stays as it is.
    if (!message.empty() && static_cast<unsigned char>(message.back()) > '.')
        return message + ".";
    return message;
}

std::string messageNamingFile(const std::exception& e)
{
    const auto* file = dynamic_cast<const FileError*>(&e);
    const std::string message = e.what();
    if (!file || file->path().empty() || message.find(file->path()) != std::string::npos)
        return message;
    return file->path() + ": " + message;
}

} // namespace lt
