#pragma once
#include <chrono>

namespace lt {

// The signals that end the command when nothing catches them (a closed
// terminal, Ctrl-C, timeout(1), systemctl stop, kill): each is caught, its
// number handed to the event loop through a pipe, so the run can save its
// position, end its engine and exit with 128 + the signal.
class RunSignals {
public:
    // Installs the handlers; false when the pipe cannot be made.
    static bool install();
    // The end of the pipe the event loop reads: one byte, the signal's
    // number, per signal caught.
    static int readDescriptor();
    // The last signal caught, 0 when none: a failure that a signal to the
    // whole process group brought about (the engine's processes ended with
    // the command's) is that signal's doing, not the page's.
    static int lastCaught();

    // How long a run may take to end by itself after a signal that stops it
    // at once (after a second Ctrl-C), before it is ended without a word
    // more: its engine killed, the position of its last checkpoint kept.
    static constexpr std::chrono::milliseconds kTerminateGrace{10000};
    static constexpr std::chrono::milliseconds kSecondInterruptGrace{3000};
};

// The exit status of a run that a signal ended.
inline int exitStatusOfSignal(int signal)
{
    return 128 + signal;
}

} // namespace lt
