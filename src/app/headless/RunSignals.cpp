#include "app/headless/RunSignals.h"

#include "app/headless/EngineProcesses.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <optional>
#include <semaphore.h>
#include <string>
#include <thread>
#include <unistd.h>

namespace lt {

namespace {

int signalPipe[2] = {-1, -1};
volatile sig_atomic_t lastSignal = 0;
volatile sig_atomic_t interrupts = 0; // SIGINTs caught
volatile sig_atomic_t terminations = 0; // other signals caught
sem_t caught;

// Every signal whose default action ends the process, but those that mean a
// fault of the program itself (SIGSEGV, SIGBUS, ...) and SIGPIPE, which
// the output's own errors handle.
constexpr int kEndingSignals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGALRM, SIGUSR1, SIGUSR2, SIGXCPU, SIGVTALRM,
                                  SIGPROF};

extern "C" void onSignal(int signal)
{
    lastSignal = signal;
    if (signal == SIGINT)
        interrupts = interrupts + 1;
    else
        terminations = terminations + 1;
    const char byte = static_cast<char>(signal);
    [[maybe_unused]] ssize_t n = ::write(signalPipe[1], &byte, 1);
    ::sem_post(&caught);
}

// The run ends by itself within moments of a signal. Should it not (the
// engine hung as its processes were ended under it, before the event loop
// could hear of the signal), this ends it: every engine process is killed,
// and the command exits as the signal asked, with the position of its last
// checkpoint.
void watch()
{
    using Clock = std::chrono::steady_clock;
    std::optional<Clock::time_point> deadline;
    for (;;) {
        if (!deadline) {
            while (::sem_wait(&caught) != 0) {
            }
        } else {
            const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(*deadline - Clock::now());
            timespec until{};
            ::clock_gettime(CLOCK_REALTIME, &until);
            const long long ns = until.tv_nsec + std::max<long long>(left.count(), 0);
            until.tv_sec += static_cast<time_t>(ns / 1000000000);
            until.tv_nsec = static_cast<long>(ns % 1000000000);
            if (::sem_timedwait(&caught, &until) != 0 && Clock::now() >= *deadline)
                break;
        }
        const auto grace = terminations > 0 ? RunSignals::kTerminateGrace
                         : interrupts > 1   ? RunSignals::kSecondInterruptGrace
                                            : std::chrono::milliseconds(0);
        if (grace.count() > 0 && (!deadline || Clock::now() + grace < *deadline))
            deadline = Clock::now() + grace;
    }
    const int signal = lastSignal;
    const std::string said = "linktrawl: the run did not end by itself after signal " + std::to_string(signal)
        + "; ended at once, the position of its last checkpoint stands\n";
    [[maybe_unused]] ssize_t n = ::write(2, said.data(), said.size());
    endEngineProcesses(500);
    ::_exit(exitStatusOfSignal(signal));
}

} // namespace

bool RunSignals::install()
{
    if (::pipe2(signalPipe, O_CLOEXEC) != 0 || ::sem_init(&caught, 0, 0) != 0)
        return false;
    // A full pipe drops the byte, never blocks the handler.
    ::fcntl(signalPipe[1], F_SETFL, O_NONBLOCK);
    std::thread(watch).detach();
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
