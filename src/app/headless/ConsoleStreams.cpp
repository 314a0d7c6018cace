/*
 * Moves the engine's inherited descriptors 1 and 2 onto a pipe while the command keeps private
 * duplicates of the original streams. A detached thread drains the pipe, passes it on to the
 * command's standard error when asked, and watches it for V8's out-of-memory report, recording the
 * process ids it names. That set is shared with ranOutOfMemory under a mutex.
 */
#include "app/headless/ConsoleStreams.h"

#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <unistd.h>

namespace lt {

namespace {
int outFd = STDOUT_FILENO;
int errFd = STDERR_FILENO;
// Unbuffered FILE over errFd; null until separate succeeds, when err() falls back to stderr.
std::FILE* errFile = nullptr;
bool separated = false;

std::mutex outOfMemoryLock;
std::set<long> outOfMemory; // processes V8 said so of

// V8 reports a heap it cannot grow with "<--- Last few GCs --->" and then
// lines that start with "[PID:0xISOLATE]".
class OutOfMemoryWatch {
public:
    // Splits the bytes into lines, keeping at most 256 characters of each; a line without its
    // newline waits for the next chunk.
    void take(const char* data, std::size_t size)
    {
        for (std::size_t i = 0; i < size; ++i) {
            if (data[i] != '\n') {
                if (line_.size() < 256)
                    line_ += data[i];
                continue;
            }
            look(line_);
            line_.clear();
        }
    }

private:
    void look(const std::string& line)
    {
        if (line.find("<--- Last few GCs --->") != std::string::npos) {
            heading_ = true;
            return;
        }
        // Only the first line starting with '[' after a heading is read; the heading is dropped
        // after it, whether or not a pid was found.
        if (!heading_ || line.size() < 2 || line[0] != '[')
            return;
        heading_ = false;
        char* end = nullptr;
        // "[1234:0x5a…]" gives pid 1234, with end on the ':'.
        const long pid = std::strtol(line.c_str() + 1, &end, 10);
        if (pid > 0 && end && *end == ':') {
            std::lock_guard<std::mutex> lock(outOfMemoryLock);
            outOfMemory.insert(pid);
        }
    }

    std::string line_;
    bool heading_ = false;
};

// Runs until every write end of the pipe is closed. With pass, partial writes are continued; a
// failed write drops the rest of that chunk.
void drain(int from, bool pass)
{
    char buf[4096];
    OutOfMemoryWatch watch;
    for (;;) {
        const ssize_t n = ::read(from, buf, sizeof buf);
        if (n == 0)
            return;
        if (n < 0)
            continue;
        watch.take(buf, static_cast<std::size_t>(n));
        if (pass) {
            for (ssize_t done = 0; done < n;) {
                const ssize_t w = ::write(errFd, buf + done, static_cast<std::size_t>(n - done));
                if (w <= 0)
                    break;
                done += w;
            }
        }
    }
}
} // namespace

void ConsoleStreams::separate(bool passEngineErrors)
{
    if (separated)
        return;
    // Duplicates numbered 3 or above and closed on exec, so no engine process inherits the
    // command's own streams.
    const int out = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    const int err = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    int pipe[2];
    // On any failure what was opened is closed and the streams stay shared.
    if (out < 0 || err < 0 || ::pipe2(pipe, O_CLOEXEC) != 0) {
        // Closed or unusable streams: the engine shares them, as before.
        if (out >= 0)
            ::close(out);
        if (err >= 0)
            ::close(err);
        return;
    }
    std::FILE* file = ::fdopen(err, "w");
    if (!file) {
        ::close(out);
        ::close(err);
        ::close(pipe[0]);
        ::close(pipe[1]);
        return;
    }
    std::setvbuf(file, nullptr, _IONBF, 0);
    // Flushed before the redirect so earlier buffered output still goes to the original streams.
    std::fflush(stdout);
    std::fflush(stderr);
    outFd = out;
    errFd = err;
    errFile = file;
    // dup2 leaves 1 and 2 open across exec: the engine's processes get them.
    ::dup2(pipe[1], STDOUT_FILENO);
    ::dup2(pipe[1], STDERR_FILENO);
    ::close(pipe[1]);
    separated = true;
    // The read end belongs to the detached thread for the rest of the process.
    std::thread(drain, pipe[0], passEngineErrors).detach();
}

int ConsoleStreams::out()
{
    return outFd;
}

int ConsoleStreams::errDescriptor()
{
    return errFd;
}

std::FILE* ConsoleStreams::err()
{
    return errFile ? errFile : stderr;
}

bool ConsoleStreams::ranOutOfMemory(long pid)
{
    std::lock_guard<std::mutex> lock(outOfMemoryLock);
    return outOfMemory.count(pid) > 0;
}

} // namespace lt
