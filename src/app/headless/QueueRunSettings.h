#pragma once
#include "app/headless/HeadlessOptions.h"
#include "queue/QueueRun.h"
#include "search/OptionsView.h"

#include <string>

namespace lt {

// What the processes of a queue run must agree on, from the options as the
// search takes them (its filter lists included): every option that shapes
// the output, one a line in a canonical spelling.
RunSettings queueRunSettings(const HeadlessOptions& options, const OptionsView& search);

// "host:pid", as --status lists the processes.
std::string processName();

} // namespace lt
