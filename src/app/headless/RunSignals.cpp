#include "app/headless/RunSignals.h"

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace lt {

namespace {

int signalPipe[2] = {-1, -1};
volatile sig_atomic_t lastSignal = 0;

// Every signal whose default action ends the process, but those that mean a
// fault of the program itself (SIGSEGV, SIGBUS, ...) and SIGPIPE, which
// the output's own errors handle.
constexpr int kEndingSignals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGALRM, SIGUSR1, SIGUSR2, SIGXCPU, SIGVTALRM,
                                  SIGPROF};

extern "C" void onSignal(int signal)
{
    lastSignal = signal;
    const char byte = static_cast<char>(signal);
    [[maybe_unused]] ssize_t n = ::write(signalPipe[1], &byte, 1);
}

} // namespace

bool RunSignals::install()
{
    if (::pipe2(signalPipe, O_CLOEXEC) != 0)
        return false;
    // A full pipe drops the byte, never blocks the handler.
    ::fcntl(signalPipe[1], F_SETFL, O_NONBLOCK);
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int s : kEndingSignals)
        ::sigaction(s, &action, nullptr);
    // A reader that goes away is seen as a failed write, which ends the run
    // quietly with the position saved.
    ::signal(SIGPIPE, SIG_IGN);
    return true;
}

int RunSignals::readDescriptor()
{
    return signalPipe[0];
}

int RunSignals::lastCaught()
{
    return lastSignal;
}

} // namespace lt
