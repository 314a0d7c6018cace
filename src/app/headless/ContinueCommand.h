#pragma once
#include "app/headless/HeadlessOptions.h"

#include <string>
#include <vector>

namespace lt {

// The command that goes on with a stopped run of args (its options as the
// process list shows them, the values it hides as "*"): linktrawl
// --continue with every option given that the saved search does not keep
// (its files, state folder, pace and network), quoted for a shell; what
// it read from standard input is to be given there again. Empty for a
// --queue process, whose run the queue keeps.
std::string continueCommand(const HeadlessOptions& options, const std::vector<std::string>& args);

} // namespace lt
