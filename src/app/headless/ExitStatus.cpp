/*
 * Keeps the table of exit statuses, each with a short and a long explanation, and picks the status
 * of a run that finished from its tally.
 */
#include "app/headless/ExitStatus.h"

namespace lt {

namespace {

// The last row, "128+N", stands for a family of statuses rather than one number.
const ExitStatusText kTexts[] = {
    {"0", "every line was read", "every line of the list was read, or skipped by choice (robots.txt keeps it out, "
                                 "its page was read as another line)"},
    {"1", "nothing could be read, or the run failed",
     "nothing at all could be read: every line failed or was skipped for a failure, or the sitemaps that were to "
     "make the list could not be read; or the run was refused or failed (the reason is on standard error)"},
    {"2", "the command line is wrong",
     "the command line is wrong (an unknown option, a bad value, a missing or extra operand, an option without the "
     "one it goes with, such as --scope without --depth), or a --queue run refuses this process (other options, "
     "another list)"},
    {"3", "some of it could not be read",
     "the list was searched to its end, but some pages failed to load or could not be read, some lines are no "
     "address, a sitemap or a robots.txt could not be read (a network failure, a 5xx, a sitemap that is not one), "
     "or lines were skipped because their robots.txt could not be read (each is said on standard error or in the "
     "report); with --collect, some lines were given up"},
    {"124", "timeout(1) ended the run",
     "not linktrawl's own: timeout(1) returns it when its time ran out (linktrawl itself exits 143 then, which "
     "timeout --preserve-status passes on); the position is saved"},
    {"130", "stopped with Ctrl-C", "the search was stopped with Ctrl-C and saved"},
    {"141", "the reader of the output went away", "the reader of standard output went away; the position is saved"},
    {"128+N", "stopped by signal N", "the search was stopped by signal N (143 SIGTERM, 129 SIGHUP) and saved"},
};

} // namespace

std::span<const ExitStatusText> exitStatusTexts()
{
    return kTexts;
}

// No failures gives kDone whatever was read; failures with nothing read give kFailed; failures
// with some pages read give kSomePagesUnreadable. For example 2 failures and 5 read give
// kSomePagesUnreadable.
int finishedRunStatus(const RunTally& tally)
{
    if (tally.failures == 0)
        return kDone;
    return tally.read == 0 ? kFailed : kSomePagesUnreadable;
}

} // namespace lt
