/*
 * Provides two commands on a queue run, both through a database session on the queue's address.
 * collectQueueRun waits until the run exists, then takes its lines from a ResultCollector in turn.
 * It writes each line's links to the output and a report row to the report, and chooses its exit
 * status from signals, write errors and given-up lines. printQueueStatus writes one snapshot of
 * the run: its totals and one row per process.
 */
#include "app/headless/QueueCollect.h"

#include "app/headless/ConsoleStreams.h"
#include "app/headless/EnglishMessages.h"
#include "app/headless/RecordAddresses.h"
#include "app/headless/RunContext.h"
#include "app/headless/RunSignals.h"
#include "base/Files.h"
#include "base/IoErrors.h"
#include "queue/PgSession.h"
#include "queue/QueueAddress.h"
#include "queue/ResultCollector.h"
#include "queue/RunStatus.h"
#include "search/LineRecord.h"
#include "search/LinkOutput.h"
#include "search/RunSummary.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace lt {

namespace {

// A file --collect writes, or standard output.
class CollectFile {
public:
    // An empty path uses the fallback descriptor, which is not owned and so is never closed. The
    // report's fallback is -1, so with no report file nothing is written.
    CollectFile(const std::string& path, int fallback, const char* what) : what_(what)
    {
        if (path.empty()) {
            fd_ = fallback;
            return;
        }
        // Truncated on open. The 0666 mode is reduced by the process umask.
        fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (fd_ < 0)
            throw FileError("cannot create " + std::string(what) + " " + path + ": " + ioErrorMessage(errno), path);
        owned_ = true;
    }
    ~CollectFile()
    {
        if (owned_)
            ::close(fd_);
    }
    bool open() const { return fd_ >= 0; }
    // Raises OutputError (line: the first not written).
    void write(const std::string& bytes, std::int64_t line)
    {
        // An empty write is skipped, so a line with no links writes nothing.
        if (fd_ < 0 || bytes.empty())
            return;
        if (const int err = writeAll(fd_, bytes))
            throw OutputError("cannot write " + std::string(what_) + ": " + ioErrorMessage(err), err, line);
    }

private:
    const char* what_;
    int fd_ = -1;
    bool owned_ = false;
};

} // namespace

int collectQueueRun(const HeadlessOptions& o)
{
    if (!RunSignals::install()) {
        say("cannot set up the interrupt handler");
        return kFailed;
    }
    PgSession session(o.queueAddress);
    session.setNotice([](const std::string& text) { say(text); });
    const auto stopping = [] { return RunSignals::lastCaught() != 0; };
    // The collector may come first: the run begins with its first process.
    // A misspelt name waits as long, so it is said, -q or not.
    for (bool said = false; !runExists(session, o.queueRun); said = true) {
        if (!said)
            say("the queue at " + shownQueueAddress(o.queueAddress) + " has no run " + o.queueRun
                + " yet: waiting for its first process to begin it (Ctrl-C to stop)");
        if (stopping())
            return exitStatusOfSignal(RunSignals::lastCaught());
        ::usleep(500 * 1000);
    }
    ResultCollector collector(session, o.queueRun);
    CollectFile output(o.outputFile, STDOUT_FILENO, "the links");
    CollectFile report(o.reportFile, -1, "the report");
    const bool csv = o.format == OutputFormat::Csv;
    bool headerDone = false;
    std::int64_t lines = 0, givenUp = 0;
    try {
        while (const std::optional<CollectedLine> l = collector.next(stopping)) {
            // Only a line that is neither given up nor the same as another line has links of its
            // own to write; the report still gets a row for every line.
            const bool own = !l->givenUp && !l->line.sameAs;
            if (own && !l->output.empty()) {
                // The header goes before the first record, as one process writes it.
                output.write(csv && !headerDone ? std::string(LinkOutput::kCsvHeader) + l->output : l->output,
                             l->line.number);
                headerDone = true;
            }
            report.write(collectedReport(*l, collector.crawl(), o.lineOffset, RunSettings{}.maxTries,
                                         [&o](LineRecord& r) { showRecordAddresses(r, o.uris); }),
                         l->line.number);
            ++lines;
            givenUp += l->givenUp;
            // A signal stops the collection after the current line is written.
            if (stopping())
                break;
        }
    } catch (const OutputError& e) {
        // A reader that has gone gives its own status, and no message.
        if (e.readerGone())
            return kReaderGone;
        say(e.what());
        return kFailed;
    }
    if (const int signal = RunSignals::lastCaught()) {
        say("collected " + counted(lines, "line", "lines") + " of the run " + o.queueRun
            + "; stopped before its end (signal " + std::to_string(signal) + ")");
        // An interrupt ends as stopped; any other signal gives that signal's exit status.
        return signal == SIGINT ? kStopped : exitStatusOfSignal(signal);
    }
    if (!o.quiet)
        say("collected the run " + o.queueRun + ": " + counted(lines, "line", "lines")
            + (givenUp ? ", " + groupedNumber(givenUp) + " of them given up" : std::string()));
    // Any given-up line makes the status "some pages unreadable".
    return givenUp ? kSomePagesUnreadable : kDone;
}

int printQueueStatus(const HeadlessOptions& o)
{
    ::signal(SIGPIPE, SIG_IGN);
    PgSession session(o.queueAddress);
    session.setNotice([](const std::string& text) { say(text); });
    if (!runExists(session, o.queueRun)) {
        say("the queue at " + shownQueueAddress(o.queueAddress) + " has no run " + o.queueRun);
        return kFailed;
    }
    const RunStatus s = runStatus(session, o.queueRun);
    const auto rate = [](double perSecond) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.1f", perSecond);
        return std::string(buf);
    };
    std::string out = "run " + o.queueRun + ": " + (s.done ? "done" : "going on") + "; its list has "
        + counted(s.listLines, "line", "lines") + (s.listEnded ? "" : " so far") + "\n";
    out += "lines: " + groupedNumber(s.lines.done) + " done (" + groupedNumber(s.lines.failed) + " failed), "
        + groupedNumber(s.lines.inFlight) + " in flight, " + groupedNumber(s.waiting) + " waiting, "
        + groupedNumber(s.givenUp) + " given up; " + rate(s.lines.perSecond) + " lines/s over the last minute\n";
    char row[256];
    // Fixed-width columns: a process name longer than 32 characters pushes its row out, and
    // snprintf cuts a row at 255 characters.
    std::snprintf(row, sizeof row, "%-32s %9s %7s %9s %8s %s\n", "process", "done", "failed", "in flight", "lines/s",
                  "last heard");
    out += row;
    for (const ProcessStatus& p : s.processes) {
        // sinceHeartbeat is divided by 1000 and shown in whole seconds, for example 2500 as "2 s
        // ago". A process that has stopped shows "left".
        const std::string heard = p.stopped ? "left" : std::to_string(p.sinceHeartbeat / 1000) + " s ago";
        std::snprintf(row, sizeof row, "%-32s %9lld %7lld %9lld %8s %s\n", p.name.c_str(),
                      static_cast<long long>(p.lines.done), static_cast<long long>(p.lines.failed),
                      static_cast<long long>(p.lines.inFlight), rate(p.lines.perSecond).c_str(), heard.c_str());
        out += row;
    }
    if (const int err = writeAll(STDOUT_FILENO, out)) {
        if (err == EPIPE)
            return kReaderGone;
        say("cannot write the status: " + ioErrorMessage(err));
        return kFailed;
    }
    return kDone;
}

} // namespace lt
