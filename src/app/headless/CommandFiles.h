#pragma once
#include <optional>
#include <string>

namespace lt {

// The files a command line names, checked before anything loads: what is
// wrong with each, in words that name it; nothing when it will do.

// The address list: there, not a folder, and readable. A list that is not
// a regular file (a pipe, <(...), a device) is not opened here: it can be
// read only once.
std::optional<std::string> listFileProblem(const std::string& path);

// A file the run writes (--save): not a folder, in a folder that exists
// and may be written, and writable itself when it is there.
std::optional<std::string> outputFileProblem(const std::string& option, const std::string& path);

// Whether path is a list that can be read once only: a pipe, a device,
// standard input.
bool isStreamedList(const std::string& path);

} // namespace lt
