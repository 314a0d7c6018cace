/*
 * Formats --help text: option entries whose names sit in a left column with their help wrapped
 * from column 23 to kHelpWidth, and paragraphs wrapped from column 0. Words are split on
 * whitespace and rejoined with single blanks; a kKeepTogether byte counts as part of its word
 * while wrapping and becomes a blank only when written. Line breaks in the help text are kept.
 */
#include "app/headless/OptionTable.h"

#include <algorithm>
#include <sstream>

namespace lt {

namespace {
constexpr std::size_t kTextColumn = 23;
constexpr std::size_t kWidth = kHelpWidth;
// Stands for a blank that no line break may replace ("1 to 32").
constexpr char kKeepTogether = '\x01';
} // namespace

std::string optionHelpEntry(std::string_view names, std::string_view help)
{
    std::string out = "  " + std::string(names);
    // Two blanks at least: help2man tells an option from its text by them.
    if (out.size() + 2 > kTextColumn)
        out += '\n' + std::string(kTextColumn, ' ');
    else
        out.append(kTextColumn - out.size(), ' ');
    std::size_t column = kTextColumn;
    bool lineStart = true;
    std::size_t at = 0;
    // Using <= lets the text after the last line break be read; an empty help runs once with no
    // words and stops at at == 1.
    while (at <= help.size()) {
        const std::size_t end = std::min(help.find('\n', at), help.size());
        std::istringstream words{std::string(help.substr(at, end - at))};
        std::string word;
        while (words >> word) {
            // Column 70 and an 8-letter word: 70 + 1 + 8 = 79 > 78, so the word starts a new line;
            // a word at a line's start is never moved, even when longer than the width.
            if (!lineStart && column + 1 + word.size() > kWidth) {
                out += '\n' + std::string(kTextColumn, ' ');
                column = kTextColumn;
                lineStart = true;
            }
            if (!lineStart) {
                out += ' ';
                ++column;
            }
            column += word.size();
            // Replaced after counting: the blank has the same width as the byte it replaces.
            std::replace(word.begin(), word.end(), kKeepTogether, ' ');
            out += word;
            lineStart = false;
        }
        if (end < help.size()) {
            out += '\n' + std::string(kTextColumn, ' ');
            column = kTextColumn;
            lineStart = true;
        }
        at = end + 1;
    }
    return out + '\n';
}

std::string wrappedParagraph(std::string_view text)
{
    std::string out;
    std::size_t at = 0;
    while (at <= text.size()) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        std::istringstream words{std::string(text.substr(at, end - at))};
        std::string word;
        std::size_t column = 0;
        while (words >> word) {
            if (column > 0 && column + 1 + word.size() > kWidth) {
                out += '\n';
                column = 0;
            }
            if (column > 0) {
                out += ' ';
                ++column;
            }
            column += word.size();
            std::replace(word.begin(), word.end(), kKeepTogether, ' ');
            out += word;
        }
        // Every source line ends in a line break, so an empty text gives "\n".
        out += '\n';
        at = end + 1;
    }
    return out;
}

std::string withRange(std::string_view help, std::int32_t low, std::int32_t high)
{
    std::string out(help);
    // low 1, high 32 gives "1 to 32" with keep-together bytes, so wrapping never splits the range.
    const std::string range = std::to_string(low) + kKeepTogether + "to" + kKeepTogether + std::to_string(high);
    for (std::size_t at; (at = out.find("{range}")) != std::string::npos;)
        out.replace(at, 7, range);
    return out;
}

} // namespace lt
