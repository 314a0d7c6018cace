#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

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

// A file a run reads or keeps, or one it writes, under the name the user
// knows it by: "the address list", "--output".
struct NamedFile {
    std::string role;
    std::string path;
};

// Whether one of the files a run writes (which it empties, unless it
// continues them) is a file it reads or keeps, or another it writes: in
// words, naming both; nothing when each is a file of its own. A file that is
// not there yet is compared by its absolute path.
std::optional<std::string> outputConflict(const std::vector<NamedFile>& written, const std::vector<NamedFile>& kept);

// Whether path is a list that can be read once only: a pipe, a device,
// standard input.
bool isStreamedList(const std::string& path);

// The list and position of the search saved in folder (with a trailing
// "/"); none when there is none or it cannot be read.
struct SavedSearch {
    std::string listPath;
    std::int32_t position = 0;
};
std::optional<SavedSearch> savedSearch(const std::string& folder);

// Writes the addresses given on the command line as the list of the search
// in folder (kAddressListFileName), one a line; returns its path. Raises Error.
inline constexpr const char* kAddressListFileName = "linktrawl-addresses.txt";
std::string writeAddressList(const std::string& folder, const std::vector<std::string>& addresses);

} // namespace lt
