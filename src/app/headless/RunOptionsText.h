#pragma once
#include "app/headless/HeadlessOptions.h"

#include <string>
#include <vector>

namespace lt {

// Where a search keeps the options that shape its output, for --continue.
inline constexpr const char* kOptionsFileName = "linktrawl-options.txt";

// The options that shape a run's output and the lines it reads, besides
// the filters (which the progress file keeps): one a line, "--depth 2", in
// a canonical spelling, so that two runs' can be compared line by line.
std::vector<std::string> outputShapingOptions(const HeadlessOptions& options);

// --continue goes on with the options the saved search was run with (text:
// the lines outputShapingOptions gave it): each that the command line does
// not give is taken; one it gives otherwise is refused (UsageError).
void adoptSavedOptions(HeadlessOptions& options, const std::string& text);

} // namespace lt
