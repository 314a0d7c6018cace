#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace lt {

// One option of a command: what it is called, what value it takes and what
// --help says of it. The parser and --help both read the same entries.
template <class Target>
struct OptionEntry {
    enum class Value {
        None,           // a switch
        Text,           // the next argument, whatever it is
        Number,         // a whole number within [low, high]
        OptionalNumber, // a number when the next argument looks like one
        OptionalTopic,  // a help topic when the next argument is one
    };
    // Where --help lists the option; --help GROUP lists a group alone.
    enum class Group { Reading, Filters, Crawl, Network, Output, Runs, Queue };
    // Which search an option needs: either, or the parallel one alone
    // (refused with --interval).
    enum class Needs { Either, Parallel };

    std::string_view name;      // "--jobs"
    std::string_view shortName; // "-h", or empty
    std::string_view valueName; // "N", as --help shows it
    Value value = Value::None;
    Group group = Group::Reading;
    std::int32_t low = 0;
    std::int32_t high = 0;
    const char* unit = ""; // follows the range in the messages (" seconds")
    // Wrapped to the help's width; "\n" starts a new line, "{range}"
    // stands for "LOW to HIGH".
    std::string_view help;
    // number is the value of Number options (and of OptionalNumber ones
    // when hasNumber); text the argument as given.
    void (*apply)(Target&, const std::string& text, std::int32_t number, bool hasNumber) = nullptr;
    Needs needs = Needs::Either;
    // Its line in the brief --help, among the options users reach for
    // first; empty: only --help all and --help GROUP show it.
    std::string_view brief = {};
};

// "  --jobs N             load N pages ..." wrapped to 78 columns, the
// text from column 23 (on the next line when the name is too long).
// kHelpWidth: the columns of every line of the help.
inline constexpr std::size_t kHelpWidth = 78;
std::string optionHelpEntry(std::string_view names, std::string_view help);

// "{range}" of help replaced by "low to high".
std::string withRange(std::string_view help, std::int32_t low, std::int32_t high);

// A paragraph of --help wrapped to 78 columns; a line break in text is kept.
std::string wrappedParagraph(std::string_view text);

} // namespace lt
