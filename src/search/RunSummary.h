#pragma once
#include "search/LineRecord.h"

#include <cstdint>
#include <map>
#include <string>

namespace lt {

// The tally of a run for its closing line:
// "1,000 lines in 12:31 (1.33 pages/s): 987 read, 13 failed (9 HTTP 404,
// 4 connection refused); 45,210 links".
class RunSummary {
public:
    void add(const LineRecord& record);
    // A line whose outcome nobody told (the stepped search): read.
    void addRead(std::int64_t links);

    // seconds: the run's wall time.
    std::string describe(double seconds) const;

    std::int64_t lines() const { return lines_; }
    std::int64_t failed() const { return failed_; }

    // "HTTP 404" of "HTTP 404 Not Found", "connection refused" of
    // "connection refused (after 2 retries)": failures counted together.
    static std::string reasonKind(const std::string& reason);

private:
    std::int64_t lines_ = 0;
    std::int64_t read_ = 0;
    std::int64_t failed_ = 0;
    std::int64_t skipped_ = 0;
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
