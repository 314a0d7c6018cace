#pragma once
#include "base/Ms.h"
#include "parallel/ParallelSettings.h"

#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace lt {

// Whether an address that has never answered is one whose requests stay
// open, told before the hold has passed on any one page: when the pages of
// the run have it open at once, at least `pages` of them, each for longer
// than twice the slowest answer the run has had (a data request's, or the
// wait for a page's document), and at least `leastWaitMs`. A page's look
// counts for `staleMs`, until its next one says what it has open then.
//
// The risk: an address that serves data, asked for by several pages at
// once, the first time, and slower than twice anything the run has met,
// is taken for one that stays open; those pages are read without its
// answer, and later pages too until it answers one of them in time.
class OpenAcrossPages {
public:
    struct Rules {
        int pages = ParallelSettings::kAcrossPages;
        double leastWaitMs = ParallelSettings::kAcrossLeastWaitMs;
        double answerTimes = 2;
        Ms staleMs = 3 * ParallelSettings::kProbeMs;
    };
    OpenAcrossPages() = default;
    explicit OpenAcrossPages(Rules rules) : rules_(rules) {}

    // A look at `page`: the data requests it has open (address and age).
    void look(int page, const std::vector<std::pair<std::string, double>>& open, Ms now);
    // An answer of the run, and how long it took.
    void answered(double tookMs);
    // Whether the pages of the run tell that address stays open.
    bool staysOpen(const std::string& address, Ms now) const;
    // How long a request must have been open on each page for that.
    double waitMs() const;

private:
    struct Look {
        Ms at = 0;
        // Addresses, each with the time it was asked for.
        std::vector<std::pair<std::string, Ms>> open;
    };
    Rules rules_{};
    std::unordered_map<int, Look> looks_;
    double slowestAnswerMs_ = 0;
};

} // namespace lt
