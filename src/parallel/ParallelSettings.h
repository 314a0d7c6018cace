#pragma once
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace lt {

// Every number of the search with several pages in flight, in one place:
// the pool reads them, --help states them.
struct ParallelSettings {
    static constexpr int kMaxJobs = 32;
    // Pages in flight when the command line does not say: on two cores 8
    // pages read a heavy site at 3.8 pages a second in 1.2 GB; 16 read 5.3
    // in 1.9 GB and double what one site sees. Machines with more memory
    // than they have cores ask for more themselves.
    static constexpr int kDefaultJobs = 8;
    // Pages read over plain HTTP in flight, besides the browser's: a plain
    // reading costs a millisecond of CPU and some kilobytes, so what bounds
    // it is what the sites are asked, which --per-site and --delay guard per
    // site. 100 readings of sites that answer in 200 ms read up to 500 pages
    // a second (64 gave 300 on this machine's two cores, with little to spare
    // for a busier one).
    static constexpr int kDefaultPlainJobs = 100;
    static constexpr int kMaxPlainJobs = 512;
    // Without --per-site, a site has as many pages in flight as --jobs,
    // at most this many: a site answering in half a second then gives
    // some 7 pages a second, more than two cores read; beyond that more
    // pages of one site at once only load the site.
    static constexpr int kDefaultSitePagesCap = 16;
    // The engine's own limit of connections from one page's browser
    // context to one server (scheme, host and port).
    static constexpr int kConnectionsPerServer = 6;
    // The page's timers, frames and requests tell when it is done; its links
    // must then stand still for one frame more.
    static constexpr int kFrameMs = 17;
    static constexpr int kDefaultSettleMs = kFrameMs;
    // A timer or animation frame a page set holds it when it is due sooner
    // than this after the start of its chain (a timer that a timer set, or a frame a
    // frame asked for, counts from the first), and while the page's links
    // and data have not stood still for this long: a clock, a carousel or an
    // animation that runs for ever holds its page no longer than this.
    static constexpr int kTimerBoundMs = 1000;
    // A navigation that showed no document of its own (a download, a 204)
    // is read once its load event is this old.
    static constexpr int kNoDocumentSettleMs = 250;
    static constexpr int kDefaultTimeoutSeconds = 30;
    static constexpr int kDefaultRetries = 2;
    static constexpr int kMaxRetries = 10;
    // A request open this long (a long poll, a tracker that never answers)
    // holds its page no longer.
    static constexpr int kHoldMs = 3000;
    // So is one that never answered, sooner, once this many pages have it
    // open at once, each for twice the slowest answer of the run and at
    // least kAcrossLeastWaitMs.
    static constexpr int kAcrossPages = 3;
    static constexpr int kAcrossLeastWaitMs = 1000;
    // How long a page's renderer may take to answer a look at the page or
    // the reading of its links, at the longest; --timeout shortens it.
    static constexpr int kLongestLinkWaitMs = 10000;
    // How often a loading page is looked at.
    static constexpr int kProbeMs = 100;
    // A page that was read is left for a blank one before its slot loads
    // again; a renderer that does not show it within this has hung.
    static constexpr int kBlankWaitMs = 2000;
    // How long a renderer that was ended may take to be reported so.
    static constexpr int kRendererEndWaitMs = 3000;
    // How long the Retry-After of an HTTP error page is waited for.
    static constexpr int kRetryAfterWaitMs = 3000;
    // The pauses before a failed load is tried again: 1, 2, 4 ... seconds,
    // at most kLongestBackoffMs, or the Retry-After a 429 or 503 asks for,
    // at most kLongestRetryPauseMs (a site that asks for longer is not
    // tried again in the run).
    static constexpr int kFirstBackoffMs = 1000;
    static constexpr int kLongestBackoffMs = 30000;
    static constexpr int kLongestRetryPauseMs = 120000;
    // A page's renderer may hold this much memory (resident), at most.
    static constexpr int kDefaultPageMemoryMiB = 512;
    static constexpr int kMinPageMemoryMiB = 128;
    static constexpr int kMaxPageMemoryMiB = 16384;
    // How often the renderers' memory is read.
    static constexpr int kMemoryCheckMs = 200;
    // Every page has a renderer of its own.
    static constexpr int kRenderersPerPage = 1;
    // Rounds of --scroll and --click on one page, at most, by default: an
    // endless feed stops there.
    static constexpr int kDefaultScrollRounds = 20;
    static constexpr int kMaxScrollRounds = 10000;
    // A page that scrolls gets a viewport of this size: the page sees what
    // a reader's window shows, and its observers of what is in view fire.
    static constexpr int kScrollViewWidth = 1280;
    static constexpr int kScrollViewHeight = 800;
    // After a round's moves the page is waited for as a load is, but at most
    // this long: a feed that never stands still is read as it stands, so
    // --scroll-max bounds its time as well as its rounds.
    static constexpr int kLongestRoundWaitMs = 3000;
    // How often a page that scrolls or presses is asked whether it is done.
    static constexpr int kRoundPollMs = 50;

    // How pages are read: by the browser, over plain HTTP, or over HTTP
    // where a site proved that it gives the browser's links.
    enum class Render { Always, Auto, Never };
    Render render = Render::Always;
    // With auto: the pages in a row that prove a group of a site's pages
    // (RenderProof); one proved page in kProofCheckEvery is still read both
    // ways, and a group whose pages differed kProofGiveUp times goes to the
    // browser for good.
    static constexpr int kDefaultProofPages = 60;
    static constexpr int kMaxProofPages = 100000;
    static constexpr int kProofCheckEvery = 50;
    static constexpr int kProofGiveUp = 3;
    int proofPages = kDefaultProofPages;

    int jobs = 1;
    // Plain readings in flight (--http-jobs); at least jobs.
    int plainJobs = kDefaultPlainJobs;
    int settleMs = kDefaultSettleMs;
    int timeoutMs = kDefaultTimeoutSeconds * 1000;
    // Pages of one site at once; 0: the default (sitePages()).
    int perSite = 0;
    int delayMs = 0;
    int retries = kDefaultRetries;
    int pageMemoryMiB = kDefaultPageMemoryMiB;
    bool images = false;
    // --scroll: a page that was read is scrolled to its end, and read again
    // while that brings more.
    bool scroll = false;
    // --click: the elements pressed after each round.
    std::vector<std::string> clickSelectors = {};
    // --scroll-max: the most rounds of scrolling and pressing on one page.
    int scrollRounds = kDefaultScrollRounds;

    // Whether pages go on after their first reading.
    bool extendsPages() const { return scroll || !clickSelectors.empty(); }
    int noDocumentSettleMs() const { return std::max(settleMs, kNoDocumentSettleMs); }
    // The lines in flight at once, and of them those that may be read in
    // the browser: the slots from 0 to browserSlots() - 1 have a page on
    // the engine, the others read over plain HTTP alone.
    int browserSlots() const { return render == Render::Never ? 0 : jobs; }
    int slotCount() const
    {
        if (render == Render::Always || extendsPages())
            return jobs;
        return render == Render::Never ? std::max(1, plainJobs) : std::max(jobs, plainJobs);
    }
    int sitePages() const { return perSite > 0 ? perSite : std::min(jobs, kDefaultSitePagesCap); }
    int linkWaitMs() const { return std::min(timeoutMs, kLongestLinkWaitMs); }
    // The reading of a page's links may take longer on a page of many: a
    // millisecond more for every kLinksPerReadMs links its last look
    // counted (a page of 150,000 links gets 25 s), but never past
    // --timeout, which raises it for pages larger still.
    static constexpr int kLinksPerReadMs = 10;
    int readWaitMs(std::int64_t links) const
    {
        return static_cast<int>(std::clamp<std::int64_t>(linkWaitMs() + links / kLinksPerReadMs, linkWaitMs(),
                                                         longestReadWaitMs()));
    }
    int longestReadWaitMs() const { return std::max(linkWaitMs(), timeoutMs); }
    // A round of --scroll scrolls and presses for at most half the link
    // wait; its moves must be told within that and the link wait again.
    int roundBudgetMs() const { return linkWaitMs() / 2; }
    int roundMovesWaitMs() const { return roundBudgetMs() + linkWaitMs(); }
    // A part of a bound: its length, and what --help says of it.
    struct BoundTerm {
        std::int64_t ms;
        std::string words;
    };
    // Readings of a page's links in one try, at the most: its own, once
    // more when the document went away under it, and the reading of its
    // error page when the site asks for too long a pause.
    static constexpr int kReadingsPerTry = 3;
    // The longest one try of a page may take, term by term: its timeout, its
    // readings, the Retry-After of an error status that came meanwhile, and
    // the end of a renderer that did not answer. --help says it from these
    // terms, so words and sum cannot part.
    std::vector<BoundTerm> attemptBoundTerms() const
    {
        return {{timeoutMs, "--timeout"},
                {std::int64_t{kReadingsPerTry} * longestReadWaitMs(),
                 countWord(kReadingsPerTry) + " the longest wait for a page's links (--timeout, at least "
                     + seconds(kLongestLinkWaitMs) + ")"},
                {kRetryAfterWaitMs, seconds(kRetryAfterWaitMs) + " for a Retry-After"},
                {kRendererEndWaitMs, seconds(kRendererEndWaitMs) + " for the end of a renderer"}};
    }
    std::int64_t attemptBoundMs() const
    {
        std::int64_t ms = 0;
        for (const BoundTerm& t : attemptBoundTerms())
            ms += t.ms;
        return ms;
    }
    // Tries of one page at the most: the first, the retries, and one more
    // when its renderer ended under it (another program may have ended it).
    static constexpr int kTriesBeyondRetries = 2;
    int mostAttempts() const { return retries + kTriesBeyondRetries; }
    // The longest a line takes from the first start of its load to its end:
    // the blank page before it, every try and every pause between them.
    std::int64_t lineBoundMs() const
    {
        return kBlankWaitMs + kRendererEndWaitMs + mostAttempts() * attemptBoundMs()
            + std::int64_t{retries} * (kRetryAfterWaitMs + kLongestRetryPauseMs);
    }
    // "12 seconds", "1 second".
    static std::string seconds(std::int64_t ms)
    {
        const std::int64_t s = (ms + 999) / 1000;
        return std::to_string(s) + (s == 1 ? " second" : " seconds");
    }
    // "twice", "three times".
    static std::string countWord(int n)
    {
        static const char* const words[] = {"no times", "once", "twice", "three times", "four times"};
        return n >= 0 && n < 5 ? words[n] : std::to_string(n) + " times";
    }
    // The JavaScript heap the engine gives a renderer: V8 gives up on a page
    // before the memory bound ends its renderer, where it can.
    int scriptHeapMiB() const { return std::max(64, pageMemoryMiB * 5 / 8); }
};

} // namespace lt
