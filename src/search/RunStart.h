#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace lt {

class LineReader;
class OptionsView;
class ProgressFile;

// How a search starts or continues, the same for the window, the stepped
// and the parallel search: the checks, in the order the window makes them,
// each refusal a text of SearchMessages.h, and the skip to the position.
class RunStart {
public:
    struct Refusal {
        const char* text;
        bool plainBox = false; // the window says it in a plain message box
    };

    // networkCheck: the machine's address, kLoopbackAddress when it has no
    // other.
    explicit RunStart(std::function<std::string()> networkCheck) : networkCheck_(std::move(networkCheck)) {}

    // Why a search of the list at listPath cannot start.
    std::optional<Refusal> refuseStart(const std::string& listPath) const;
    // Loads the saved search (its list and options into options, its
    // position and total), and says why it cannot continue. Raises what
    // loading the progress file raises.
    std::optional<Refusal> refuseContinue(ProgressFile& files, OptionsView& options, std::int32_t& position,
                                          std::int32_t& total) const;
    // Reads past the first position lines of the open list (none for a
    // position below 1): the lines it read, fewer when the list ends first.
    static std::int32_t skipTo(LineReader& reader, std::int32_t position);

private:
    bool connected() const;

    std::function<std::string()> networkCheck_;
};

} // namespace lt
