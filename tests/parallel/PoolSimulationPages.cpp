// The pages of a seed: the run's settings, each line's kind and timings, and
// what the search must make of each.
#include "PoolSimulation.h"
#include "parallel/ParallelSearch.h"

#include <algorithm>
#include <cctype>

namespace lt::test::sim {

// Builds one seeded test case for the parallel search. makeSettings draws the run's settings, and
// makeList then draws 50 to 200 lines, reading the timeout, retries and settle time that
// makeSettings set, so it must run second. Each line gets a kind, an address, links, a menu and
// timings. expectOf then works out, from the kind and the settings, the verdict, reason and links
// the search must report for that line. nameOf indexes its table by the enum's value, so the table
// must list the kinds in Kind's order.
const char* nameOf(Kind k)
{
    static const char* const names[] = {"ordinary",    "unwatched",    "never ready",  "transient",  "refused",
                                        "no host",     "404",          "server error", "download",   "never loads",
                                        "hangs at once", "hangs later", "left badly",  "crash once", "crash always",
                                        "over memory", "self-navigating", "gone once", "gone always", "lost probes"};
    return names[static_cast<int>(k)];
}

namespace {

// Gives nothing for zero or fewer retries; 1 gives " (after 1 retry)" and 3 gives " (after 3
// retries)".
std::string retriesText(int n)
{
    if (n <= 0)
        return {};
    return " (after " + std::to_string(n) + (n == 1 ? " retry)" : " retries)");
}

// Kinds with no case fall to default and are harvested with all their links: ordinary, unwatched,
// never ready, left badly, crash once, self-navigating, gone once and lost probes.
void expectOf(Page& p, const ParallelSettings& s)
{
    using V = Page::Verdict;
    const auto harvest = [&p] {
        p.verdict = V::Harvested;
        p.harvested = p.links;
    };
    switch (p.kind) {
    case Kind::Transient:
    case Kind::Refused:
        // fails counts failed tries before one succeeds; -1, as makeList sets for refused lines,
        // means every try fails. With 2 retries, fails 2 succeeds on the third try and is
        // harvested, while fails 3 runs out.
        if (p.fails >= 0 && p.fails <= s.retries) {
            harvest();
        } else {
            p.verdict = V::Unreadable;
            p.reason = "connection refused" + retriesText(s.retries);
        }
        return;
    case Kind::NoHost:
        p.verdict = V::Unreadable;
        p.reason = "host not found";
        return;
    case Kind::NotFound:
        p.verdict = V::Failed;
        p.reason = "HTTP 404 Not Found";
        p.harvested = p.menu;
        return;
    case Kind::ServerError: {
        const std::string words = httpStatusFailure(p.status).words;
        // Try i fails unless fails is set and i has passed it. Example with retries 1 and fails 2:
        // try 1 fails and its Retry-After is checked; try 2 fails too, and since 2 > 1 the reason
        // ends in " (after 1 retry)". The loop leaves only by return, so this case never runs on
        // into Download.
        for (int i = 1;; ++i) {
            if (p.fails >= 0 && i > p.fails) {
                harvest();
                return;
            }
            p.verdict = V::Failed;
            // Each failed try leaves the verdict Failed with the menu as its links, and whichever
            // return ends the loop keeps that state.
            p.harvested = p.menu;
            if (i > s.retries) {
                p.reason = words + retriesText(i - 1);
                return;
            }
            // makeList pushes retries + 1 entries, and this line is reached only while i ≤
            // retries, so the index stays in range.
            const RetryAfter& ra = p.retryAfter.at(static_cast<std::size_t>(i - 1));
            if ((p.status == 429 || p.status == 503) && ra.answers && RetryPolicy::tooLong(ra.seconds)) {
                p.reason = words + " (Retry-After " + std::to_string(*ra.seconds) + " seconds, longer than 120 seconds)"
                    + retriesText(i - 1);
                return;
            }
        }
    }
    case Kind::Download:
        p.verdict = V::Unreadable;
        p.reason = kNoPageOfItsOwn;
        return;
    case Kind::NeverLoads:
    case Kind::GoneAlways:
        p.verdict = V::NotLoaded;
        return;
    case Kind::HangAtOnce:
    case Kind::HangLater:
        p.verdict = V::Unreadable;
        p.reason = noAnswerWithin(s.linkWaitMs());
        return;
    case Kind::CrashAlways:
        p.verdict = V::Unreadable;
        p.reason = kRendererEnded;
        return;
    case Kind::OverMemory:
        p.verdict = V::Unreadable;
        p.reason = tooMuchMemory(s.pageMemoryMiB);
        return;
    default:
        harvest();
        return;
    }
}

} // namespace

void Simulation::makeSettings()
{
    const int jobs = settings_.jobs;
    // perSite is 0 half the time; otherwise it is 1 to jobs (80%) or 1 to 32. The delay is 0 half
    // the time, and 1 to 1000 ms, 1 to 10 s, or up to an hour for 35%, 10% and 5%.
    settings_.perSite = dice_.chance(0.5) ? 0 : static_cast<int>(dice_.range(1, dice_.chance(0.8) ? jobs : 32));
    const Ms d = dice_.range(0, 99);
    settings_.delayMs = static_cast<int>(d < 50 ? 0 : d < 85 ? dice_.range(1, 1000) : d < 95 ? dice_.range(1000, 10000)
                                                                                             : dice_.range(10000, 3600000));
    settings_.retries = static_cast<int>(dice_.chance(0.6) ? dice_.range(0, 3) : dice_.range(4, ParallelSettings::kMaxRetries));
    const Ms t = dice_.range(0, 99);
    // The timeout is 1 to 5 s for half the runs, 6 to 30 s for 40%, and 31 to 60 s otherwise, so
    // it is never under 1000 ms.
    settings_.timeoutMs = static_cast<int>(1000 * (t < 50 ? dice_.range(1, 5) : t < 90 ? dice_.range(6, 30) : dice_.range(31, 60)));
    const Ms settle = dice_.range(0, 99);
    // Settle keeps the default 65% of the time and is 0 for 5%. Otherwise it is 0 to a quarter of
    // the timeout, capped at 1000. For example, a 2000 ms timeout gives 0 to 500.
    settings_.settleMs = settle < 65 ? ParallelSettings::kDefaultSettleMs
        : settle < 70                ? 0
                                     : static_cast<int>(dice_.range(0, std::min(1000, settings_.timeoutMs / 4)));
    settings_.pageMemoryMiB = static_cast<int>(dice_.range(ParallelSettings::kMinPageMemoryMiB, ParallelSettings::kMaxPageMemoryMiB));
}

Kind Simulation::drawKind()
{
    // Half ordinary, the rest spread over the faults.
    static const std::pair<Kind, int> weights[] = {
        {Kind::Ordinary, 100},      {Kind::Unwatched, 8},     {Kind::NeverReady, 6},  {Kind::Transient, 8},
        {Kind::Refused, 4},         {Kind::NoHost, 3},        {Kind::NotFound, 4},    {Kind::ServerError, 12},
        {Kind::Download, 4},        {Kind::NeverLoads, 2},    {Kind::HangAtOnce, 2},  {Kind::HangLater, 3},
        {Kind::LeftBadly, 6},       {Kind::CrashOnce, 5},     {Kind::CrashAlways, 3}, {Kind::OverMemory, 3},
        {Kind::SelfNavigating, 5},  {Kind::GoneOnce, 5},      {Kind::GoneAlways, 2},  {Kind::LostProbes, 5},
    };
    int total = 0;
    for (const auto& w : weights)
        total += w.second;
    // The weights total 190, so Ordinary is about 53%. r counts down through the weights; r = 105
    // passes Ordinary, leaving 5, which is under 8, so the kind is Unwatched.
    Ms r = dice_.range(0, total - 1);
    for (const auto& w : weights) {
        if (r < w.second)
            return w.first;
        r -= w.second;
    }
    return Kind::Ordinary;
}

// The host as a line may spell it: any case, a port, a login.
std::string Simulation::spelled(const std::string& host)
{
    std::string h = host;
    if (dice_.chance(0.3))
        for (char& c : h)
            if (dice_.chance(0.5))
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Twenty percent of addresses get an upper-case scheme, and the rest split evenly between
    // https and http.
    std::string a = dice_.chance(0.2) ? "HTTPS://" : dice_.chance(0.5) ? "https://" : "http://";
    if (dice_.chance(0.1))
        a += "user:pw@";
    a += h;
    if (dice_.chance(0.15))
        a += ":" + std::to_string(dice_.range(1, 65535));
    return a;
}

void Simulation::makeList()
{
    const Ms n = dice_.range(50, 200);
    const Ms sites = dice_.range(1, 6);
    const Ms T = settings_.timeoutMs;
    pages_.resize(static_cast<std::size_t>(n));
    for (Ms i = 1; i <= n; ++i) {
        Page& p = pages_[static_cast<std::size_t>(i - 1)];
        p.kind = drawKind();
        const std::string number = std::to_string(i);
        if (dice_.chance(0.05)) {
            // Five percent of lines are local files with an empty site.
            p.address = "file:///pages/" + number + ".html";
        } else {
            // With at most six hosts, many lines share a site.
            p.site = "s" + std::to_string(dice_.range(1, sites)) + ".example";
            p.address = spelled(p.site) + "/p" + number;
        }
        const Ms count = dice_.range(0, 6);
        for (Ms k = 0; k < count; ++k)
            p.links.push_back("http://links.example/" + number + "/" + std::to_string(k));
        p.menu = {"http://links.example/menu/" + number};
        // A document that is there well before the timeout, and ready
        // 50 to 3000 ms after the start.
        const bool errorPage = p.kind == Kind::NotFound || p.kind == Kind::ServerError;
        // An error page's status comes 0 to 400 ms after it shows.
        p.commit = dice_.range(30, errorPage ? std::max<Ms>(30, std::min<Ms>(2000, T - 800))
                                             : std::min<Ms>(2000, T - 400));
        // ready falls 20 ms up to 3000 ms from the start. A commit at 2000 gives ready 2020 to
        // 3000.
        p.ready = p.commit + dice_.range(20, std::max<Ms>(20, 3000 - p.commit));
        p.loadEvent = p.ready;
        switch (p.kind) {
        case Kind::Transient:
            p.fails = static_cast<int>(dice_.range(1, 3));
            // The timeout is at least 1000 ms, so T - 300 is at least 700 and the range is never
            // empty.
            p.failAfter = dice_.range(30, T - 300);
            break;
        case Kind::Refused:
            p.fails = -1;
            p.failAfter = dice_.range(30, T - 300);
            break;
        case Kind::NoHost:
            p.fails = -1;
            p.failAfter = dice_.range(30, T - 300);
            break;
        case Kind::NotFound:
        case Kind::ServerError: {
            static const int statuses[] = {429, 503, 503, 500, 502};
            p.status = p.kind == Kind::NotFound ? 404 : statuses[dice_.range(0, 4)];
            // A 404 and 40% of server errors fail on every try. The rest succeed after 1 to 3
            // failures.
            p.fails = p.kind == Kind::NotFound || dice_.chance(0.4) ? -1 : static_cast<int>(dice_.range(1, 3));
            p.failAfter = dice_.range(0, 400);
            p.statusWhileRead = dice_.chance(0.3);
            // There is one Retry-After per try, retries + 1 in all, which expectOf reads by try.
            // The draws are 15% no answer, 20% no or unreadable header, 50% 0 to 5 s, 8% up to the
            // limit, and 7% past it.
            for (int k = 0; k <= settings_.retries; ++k) {
                RetryAfter ra;
                const Ms r = dice_.range(0, 99);
                if (r < 15)
                    ra.answers = false;
                else if (r < 35)
                    ra.seconds = std::nullopt; // none, or unreadable
                else if (r < 85)
                    ra.seconds = dice_.range(0, 5);
                else if (r < 93)
                    ra.seconds = dice_.range(6, RetryPolicy::kMaxRetryAfterSeconds);
                else
                    ra.seconds = dice_.range(RetryPolicy::kMaxRetryAfterSeconds + 1, 100000);
                p.retryAfter.push_back(ra);
            }
            // Picks one failing try, at most min(retries, fails), whose Retry-After never arrives,
            // and marks that entry as unanswered.
            if (endWhileAsked_ && (p.status == 429 || p.status == 503) && settings_.retries > 0
                && dice_.chance(0.5)) {
                p.endsWhileAsked = static_cast<int>(dice_.range(1, p.fails < 0 ? settings_.retries
                                                                                : std::min(settings_.retries, p.fails)));
                p.retryAfter[static_cast<std::size_t>(p.endsWhileAsked - 1)].answers = false;
            }
            break;
        }
        case Kind::Download:
            // The load event comes at least 600 ms plus the settle time before the timeout, with a
            // floor of 30.
            p.loadEvent = dice_.range(30, std::max<Ms>(30, T - settings_.settleMs - 600));
            break;
        case Kind::HangAtOnce:
            p.fault = dice_.range(0, 50);
            break;
        case Kind::HangLater:
            // A later hang starts after the commit and before ready, and at least 400 ms before
            // the timeout.
            p.fault = dice_.range(p.commit, std::min(p.ready - 1, T - 400));
            break;
        case Kind::CrashOnce:
        case Kind::CrashAlways:
            p.fault = dice_.range(10, std::min(p.ready - 1, T - 400));
            break;
        case Kind::OverMemory:
            p.fault = dice_.range(50, T - 400);
            break;
        case Kind::LeftBadly:
            p.leftBadly = static_cast<int>(dice_.range(0, 2));
            break;
        default:
            break;
        }
        // This runs last, once fails, status and retryAfter are set. The line number in each
        // address keeps the byAddress_ keys unique.
        expectOf(p, settings_);
        byAddress_[p.address] = static_cast<int>(i);
    }
    // The per-line tables are indexed by 1-based line, so slot 0 goes unused. A -1 in firstStart_
    // and notBefore_ means not yet set.
    lineNotes_.resize(pages_.size() + 1);
    tries_.assign(pages_.size() + 1, 0);
    failures_.assign(pages_.size() + 1, 0);
    firstStart_.assign(pages_.size() + 1, -1);
    notBefore_.assign(pages_.size() + 1, -1);
}

} // namespace lt::test::sim
