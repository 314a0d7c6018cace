#pragma once
#include "app/headless/HeadlessOptions.h"

namespace lt {

// linktrawl --queue URI --run NAME --collect: the run's output and report in
// line order, written as its lines are done, until the run is done. Returns
// the exit status.
int collectQueueRun(const HeadlessOptions& options);

// linktrawl --queue URI --run NAME --status: the run's lines and processes
// on standard output. Returns the exit status.
int printQueueStatus(const HeadlessOptions& options);

} // namespace lt
