#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace lt {

inline constexpr const char* kOutputMarksFileName = "linktrawl-outputs.ini";

// How long the files a run writes (--output, --report) were at its last
// checkpoints, with the position each length belongs to, so that a
// continued run cuts them back to the position it goes on from. The marks
// are noted before the position is saved: the last two are kept, and one
// of them is always the saved position's.
class OutputMarks {
public:
    using Sizes = std::vector<std::pair<std::string, std::int64_t>>; // path, bytes

    explicit OutputMarks(std::string path) : path_(std::move(path)) {}

    // The length file had when the position was noted; none when it was not.
    std::optional<std::int64_t> sizeAt(std::int64_t position, const std::string& file) const;
    // Raises the file's error.
    void note(std::int64_t position, const Sizes& sizes);

private:
    struct Mark {
        std::int64_t position = 0;
        Sizes sizes;
    };
    std::vector<Mark> read() const;

    std::string path_;
};

} // namespace lt
