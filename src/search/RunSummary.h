#pragma once
#include "search/LineRecord.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace lt {

// How a run ended, besides its lines, for its closing line.
struct RunEnding {
    // It was stopped (Ctrl-C, a signal) with the lines from the top of the
    // list to this one done; nothing when it went to its end.
    std::optional<std::int64_t> stoppedAfter = std::nullopt;
    // The lines of its list, when they are known.
    std::optional<std::int64_t> total = std::nullopt;
    // The command that goes on with a stopped run; empty: none is said.
    std::string goOn = {};
    // Pages a crawl found but left unread for --max-pages.
    std::int64_t leftWaiting = 0;
};

// The tally of a run for its closing line:
// "1,000 lines in 12:31 (1.33 pages/s): 987 read, 13 failed (9 HTTP 404,
// 4 connection refused); 45,210 links"; a stopped run begins with "stopped
// after line 58 of 1,000; " and ends with the command that goes on.
class RunSummary {
public:
    void add(const LineRecord& record);
    // A line whose outcome nobody told (the stepped search): read.
    void addRead(std::int64_t links);
    // A sitemap or robots.txt that was to give lines and could not be read.
    void addUnreadSource() { ++unreadSources_; }

    // seconds: the run's wall time.
    std::string describe(double seconds, const RunEnding& ending = {}) const;

    std::int64_t lines() const { return lines_; }
    std::int64_t failed() const { return failed_; }
    std::int64_t read() const { return read_; }
    // Lines that failed or were skipped for a failure, and sources not read.
    std::int64_t failures() const { return failed_ + failedSkips_ + unreadSources_; }

    // "HTTP 404" of "HTTP 404 Not Found", "connection refused" of
    // "connection refused (after 2 retries)": failures counted together.
    static std::string reasonKind(const std::string& reason);

private:
    std::int64_t lines_ = 0;
    std::int64_t read_ = 0;
    std::int64_t failed_ = 0;
    std::int64_t skipped_ = 0;
    std::int64_t failedSkips_ = 0; // of skipped_, those skipped for a failure
    std::int64_t unreadSources_ = 0;
    std::int64_t links_ = 0;
    std::int64_t overHttp_ = 0;  // pages read over plain HTTP alone
    std::int64_t bothWays_ = 0;  // read both ways and compared
    std::int64_t differed_ = 0;
    std::map<std::string, std::int64_t> reasons_;
};

// 45210 as "45,210".
std::string groupedNumber(std::int64_t n);
// "1 line", "45,210 lines".
std::string counted(std::int64_t n, const char* one, const char* many);

} // namespace lt
