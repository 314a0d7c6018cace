#pragma once
#include <string>
#include <vector>

namespace lt {

// What one reading of a page wrote: its final address, and its links
// after the filters with the text of each (none when texts are not read).
struct ReadingOutput {
    const std::string& location;
    const std::vector<std::string>& links;
    const std::vector<std::string>& texts;
};

// What differed between a page's browser reading and its plain one, in
// words for the report, the first thing found: the final address, a link
// that only one reading holds, the links' order, or a link's text. Empty
// when they are the same.
std::string readingDifference(const ReadingOutput& browser, const ReadingOutput& plain);

} // namespace lt
