#pragma once
#include <stdexcept>
#include <string>

namespace lt {

// The one error type of the program: every failure is raised as an Error
// (or a class derived from it) carrying the message the user will read.
class Error : public std::runtime_error {
public:
    explicit Error(const std::string& message) : std::runtime_error(message) {}
};

// A file operation that failed: the message is the runtime's own text, as
// the window program shows it; the file it concerns goes beside it.
class FileError : public Error {
public:
    FileError(const std::string& message, std::string path) : Error(message), path_(std::move(path)) {}
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// The message of e, naming its file when it is a FileError whose message
// does not already ("FILE: File access denied"): for messages that may.
std::string messageNamingFile(const std::exception& e);

// Text shown by the application's default error box: the message with a "."
// appended when its last byte sorts after "." in character-code order.
std::string errorBoxText(const std::string& message);

} // namespace lt
