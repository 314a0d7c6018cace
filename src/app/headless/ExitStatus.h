#pragma once
#include <cstdint>
#include <span>

namespace lt {

// Exit statuses of the command; --help all and the manual page list them
// from exitStatusTexts().
enum ExitCode {
    kDone = 0,
    kFailed = 1,
    kUsage = 2,
    kSomePagesUnreadable = 3,
    kStopped = 130,
    kReaderGone = 141,
};

// One status as the help shows it: its code ("3", "128+N"), a few words
// for the brief help and the whole of it for --help all.
struct ExitStatusText {
    const char* code;
    const char* brief;
    const char* full;
};
std::span<const ExitStatusText> exitStatusTexts();

// What a run that went to its end read, and what failed in it.
struct RunTally {
    std::int64_t read = 0;     // lines whose page was read without a failure
    std::int64_t failures = 0; // lines that failed or were skipped for a failure, sources not read
};

// The status of a run that was not stopped: kDone when nothing failed,
// kFailed when something failed and nothing at all was read, else
// kSomePagesUnreadable. A run with nothing to read and no failure is done.
int finishedRunStatus(const RunTally& tally);

} // namespace lt
