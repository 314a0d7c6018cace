/*
 * Holds the help's note paragraphs, its environment and example texts, and withSettings, which
 * fills {name} placeholders with the numbers the searches use. The notes carry placeholders
 * ({hold}, {sitecap}, ...) and are filled only when the help builders pass them through
 * withSettings; the environment and example texts are raw strings printed as they stand. Most
 * values come straight from ParallelSettings constants or from a default ParallelSettings. Two are
 * built from other tables, {attemptbound} from the settings' bound terms and {parallelonly} from
 * the option entries marked Needs::Parallel, so those parts of the help follow the tables.
 */
#include "app/headless/HeadlessHelpNotes.h"

#include "fetch/FetchSettings.h"
#include "parallel/ParallelSettings.h"

#include <cstring>

namespace lt {

namespace {

using G = HeadlessOptionEntry::Group;

// The bound of one try, as its terms say it: "--timeout plus three times
// ... plus 3 seconds ...".
std::string attemptBoundWords(const ParallelSettings& settings)
{
    // Joins each bound term's words with " plus ", in the order attemptBoundTerms returns them.
    // Terms A, B and C give "A plus B plus C", one term gives its words alone, and no term gives
    // an empty string.
    std::string words;
    for (const ParallelSettings::BoundTerm& t : settings.attemptBoundTerms())
        words += (words.empty() ? "" : " plus ") + t.words;
    return words;
}

// "--jobs, --settle ... and --report": the options the table marks as the
// parallel search's own.
std::string parallelOnlyOptions()
{
    // Long names of the entries whose needs is Needs::Parallel, in table order, joined as a list.
    // One name stands alone, two give "A and B", and three or more give "A, B and C": " and " goes
    // before the last name and ", " before the others. No such entry gives an empty string.
    std::vector<std::string_view> names;
    for (const HeadlessOptionEntry& e : headlessOptionEntries())
        if (e.needs == HeadlessOptionEntry::Needs::Parallel)
            names.push_back(e.name);
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i)
        text += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + std::string(names[i]);
    return text;
}

// A note's group only decides which --help GROUP shows it; --help all prints every note in this
// order. Placeholders such as {timerbound} or {hold} stay unfilled until the text passes through
// withSettings.
const HelpNote kNotes[] = {
    {G::Output,
     "While it runs, the position in the list, the number of links found and what is loading are shown on standard "
     "error when that is a terminal. At the end, unless --quiet, one summary line on standard error tells the "
     "lines, the time, the pages a second, how many pages were read and how many failed, by reason, and the links "
     "written; a run that stopped says after which line, and the command that goes on; a crawl cut by --max-pages "
     "says how many pages it left waiting. The browser's history and cache are emptied before the search starts; "
     "in the parallel search every page's browser context starts empty and keeps nothing."},
    {G::Runs,
     "Ctrl-C (SIGINT) stops the search: the pages being loaded are still read, then the position (the lines from "
     "the top whose pages are done and written), the options and the filter lists are saved as the window program "
     "saves them (linktrawler.ini, linktrawlok.ini, linktrawlno.ini), so the search can be continued here with "
     "--continue, in either search, or in the window with 继续. A second Ctrl-C ends at once without saving. Any "
     "other signal that ends a command (SIGTERM, SIGHUP, SIGQUIT, SIGALRM, SIGUSR1, SIGUSR2, ...), sent to "
     "linktrawl or to its whole process group as timeout, systemctl stop and a closed terminal do, stops it at "
     "once, however often it comes: the pages being loaded are left for --continue, what is done is saved, the "
     "browser engine's processes are ended, and the run exits with 128 + the signal (timeout itself then returns "
     "124). A run whose engine's processes all end (another program killed them) stops the same way. A run on "
     "standard input saves /dev/stdin as its list: continue it by giving it the same lines again, for example "
     "linktrawl --continue N < list.txt , or feed it the lines after the position yourself:  tail -n +$((N+1)) "
     "list.txt | linktrawl --line-offset N - . A run on addresses given on the command line keeps them in the "
     "state folder as linktrawl-addresses.txt."},
    {G::Reading,
     "When a page is read (the parallel search): once its document is parsed (DOMContentLoaded), the scripts it loads have run, "
     "the requests its scripts make for data (fetch, XMLHttpRequest, the reading of a fetch's body) have answered, its "
     "load event has run, no timer (setTimeout, setInterval) or animation frame it set is due sooner than {timerbound} "
     "second after the start of its chain (a timer that a timer sets, or a frame that a frame asks for, counts from the first), "
     "and its links have not changed for --settle milliseconds (one frame). Timers and the load event hold a page no "
     "longer once its links and data have stood still for {timerbound} second: a page that keeps a clock, a carousel "
     "or an animation running is read then. Images, fonts, media, frames, event streams and WebSockets hold no page. "
     "A data request still open after {hold} seconds (a long poll, a tracker that never answers) holds its page no "
     "longer, and on later pages requests to its address (without the query) are not waited for; so it is once "
     "{acrosspages} pages have a request to an address that never answered open at once, each for twice the longest "
     "that any answer of the run took (a document's or a data request's), and at least {acrosswait} second. An "
     "address that has answered a request within {hold} seconds, though, serves data and is always waited for. What "
     "a run learns of these addresses is kept in the state folder, and later runs on it start with it. With --deep, "
     "though, the page's frames of its own origin hold it as its document does (their documents, scripts, data "
     "requests and links), but for frames inside shadow roots, which are read as they stand. A frame of another "
     "origin (another scheme, host or port) is out of the reach of the page's scripts: in either search its links "
     "are never read, and in the parallel search it is not even fetched unless --images is given."},
    {G::Reading,
     "What a site sees (the parallel search): every page in flight is a browser tab of its own, which opens at most "
     "{connections} connections to one server (the browser's own limit) and needs one or two once its document "
     "has come. At most {sitecap} pages of one site load at once by default (as many as --jobs when that is "
     "fewer), a page read both ways with its two plain readings beside it: {sitecap} pages keep a site that "
     "answers in half a second busy enough for some 7 pages a second, more than two cores read, and more would "
     "only add to its load. So a site sees at most {siteconnections} connections, and mostly one or two a page. "
     "--per-site N bounds every request of the run to a site, in every --render mode: a page's load, each plain "
     "reading beside it, a load again after a failure, robots.txt and sitemaps; --delay spaces the starts of all "
     "of them."},
    {G::Reading,
     "Bounds (the parallel search): every line ends, read or reported, at most {attemptbound} after a load of it "
     "starts, and is loaded at most --retries + {beyondretries} times (a renderer that ends "
     "under a page may have been ended by another program: its page loads once more), with pauses of at most "
     "{longestpause} seconds between the loads, and the {retryafterwait} seconds a Retry-After may take to ask "
     "for. With the defaults that is at most {linebound} seconds from the start of its first load, whatever its "
     "page does. After each line its page is left for a blank one (a renderer that does not show it within "
     "{blankwait} seconds is ended). Every page has a renderer of its own, of some 100 MB (most of it the "
     "engine's code, which they share); a renderer that holds more than --max-page-memory MiB is ended, and its "
     "scripts' heap is held to {heap} MiB. So pages that take all the memory they can cost at most --jobs times "
     "--max-page-memory, and the command itself some 350 MB more. Standard output and error carry only the "
     "command's own words; the engine's (V8's when a script runs out of memory) are shown only with --verbose."},
    {G::Network,
     "The network options work in both searches. They are not saved with the search: give them again with "
     "--continue, as --output, --report and --line-offset."},
    {G::Runs,
     "Long runs: every --checkpoint seconds, and at the end, the links written so far are flushed to the disk "
     "(standard output when it is a regular file, the --output and --report files, and the --save file, which from "
     "the first checkpoint on is FILE itself), then the position is saved. However the run ends (kill -9, out of "
     "memory, a power cut), linktrawl --continue goes on from the last checkpoint: no link written before it is "
     "lost, and at most the pages since it are searched again (on standard output their links may then stand "
     "twice; --output and --report files are cut back to the checkpoint). A continued run writes its --save FILE "
     "anew: give it another name. When the position cannot be saved (a read-only or full state folder), the run "
     "stops with a message at once. A --continue of a search that was finished says so and exits with 0."},
    {G::Queue,
     "Many machines: split the list into parts and give each part a state folder of its own, --resume and "
     "--line-offset; a part whose run was lost is run again with the same command line and goes on from its last "
     "checkpoint. The README shows it with GNU parallel. A crawl, or a list whose machines come and go, shares one "
     "--queue instead: the same command on every machine, any of which may die or be added while the run goes; "
     "--collect writes its output. A --queue process keeps no state folder of its own (one in $TMPDIR, removed at "
     "its end, unless --state-dir); it waits for lines others hold until the run is done, and a lost connection is "
     "tried again for 5 minutes."},
    {G::Output,
     "When standard output cannot be written (a full disk), the run stops with a message and saves the position "
     "of what was written. When its reader goes away (| head), it ends quietly, also saving the position."},
};

} // namespace

// A span over the static array, valid for the whole program.
std::span<const HelpNote> headlessHelpNotes()
{
    return kNotes;
}

// Printed by groupHelp (for network) and by fullHelp exactly as it stands, neither wrapped nor
// passed through withSettings. Its indentation and line breaks are therefore its layout, and a
// {name} in it would stay literal.
const char* const kHelpEnvironment = R"(  http_proxy, https_proxy, HTTPS_PROXY, all_proxy, ALL_PROXY, no_proxy,
  NO_PROXY
         without --proxy, read as curl reads them: http_proxy for http://
         addresses (HTTP_PROXY is not read), https_proxy or HTTPS_PROXY for
         https:// ones, all_proxy or ALL_PROXY for either when its own is not
         set, and no_proxy or NO_PROXY, a list of host names (each with the
         names under it), IP addresses and ranges that are loaded directly,
         or "*" for all; the lower case one first. Without them pages are
         loaded directly; the desktop's proxy settings do not count.
         Addresses on this machine itself (localhost, 127.x.x.x, [::1]) never
         go through a proxy. A proxy that refuses the login, or asks for one
         and none was given, stops the run.
  PGPASSWORD, PGPASSFILE, PGSSLMODE and the other PG variables
         read by libpq for --queue, as psql reads them.
  TERM   "dumb": the progress line is not redrawn in place, and so not shown.
  QTWEBENGINE_CHROMIUM_FLAGS
         switches for the browser engine, given to it before linktrawl's own
         (--proxy and the proxy variables replace its proxy switches).
)";

// Printed only by fullHelp, as it stands, like the environment text. The numbers in it ("8 pages
// at once", -j 16) are literal text, not filled from the settings.
const char* const kHelpExamples = R"(  linktrawl https://forum.example/f/1 https://forum.example/f/2
         the links of two pages, 8 pages at once.
  linktrawl -j 16 -o links.jsonl --format jsonl --report report.jsonl list.txt
         16 pages at once, the links and a record of every line in files.
  linktrawl --continue -o links.jsonl --report report.jsonl
         go on after a kill or Ctrl-C, the files cut back to the checkpoint.
  linktrawl --render never --depth 2 --robots --uri https://docs.example/
         a crawl of a documentation site over plain HTTP, addresses as URIs.
  linktrawl --queue postgresql://lt@db/lt --run week --depth 2 list.txt
         one of the processes of a crawl shared by many machines.
  linktrawl --queue postgresql://lt@db/lt --run week --collect -o all.txt
         its output, in line order, as its lines are done.
  linktrawl --interval 5 --http-only list.txt
         as the window program searches.
)";

// The numbers of the parallel search, as ParallelSettings has them: the
// help says what the pool does.
std::string withSettings(std::string text)
{
    using P = ParallelSettings;
    // Default settings with jobs raised to kMaxJobs. The values that need a settings object
    // ({heap}, {linebound}, {attemptbound}) are computed from this one; all others come from the
    // class's constants.
    P d;
    d.jobs = P::kMaxJobs;
    // Milliseconds to whole seconds, rounded up: 1500 gives "2", 1000 gives "1", 1 gives "1" and 0
    // gives "0".
    const auto seconds = [](std::int64_t ms) { return std::to_string((ms + 999) / 1000); };
    // Every value is computed on each call, the two built lists included, before any replacing
    // starts. {bodybound} is the body limit in whole MiB, its bytes shifted right by 20 and so
    // rounded down. {siteconnections} is the connections per server times the default cap of pages
    // per site.
    const std::pair<const char*, std::string> numbers[] = {
        {"{jobs}", std::to_string(P::kDefaultJobs)},
        {"{settle}", std::to_string(P::kDefaultSettleMs)},
        {"{timeout}", std::to_string(P::kDefaultTimeoutSeconds)},
        {"{linkwait}", seconds(P::kLongestLinkWaitMs)},
        {"{hold}", seconds(P::kHoldMs)},
        {"{timerbound}", seconds(P::kTimerBoundMs)},
        {"{acrosspages}", std::to_string(P::kAcrossPages)},
        {"{acrosswait}", seconds(P::kAcrossLeastWaitMs)},
        {"{sitecap}", std::to_string(P::kDefaultSitePagesCap)},
        {"{connections}", std::to_string(P::kConnectionsPerServer)},
        {"{siteconnections}", std::to_string(P::kConnectionsPerServer * P::kDefaultSitePagesCap)},
        {"{memory}", std::to_string(P::kDefaultPageMemoryMiB)},
        {"{heap}", std::to_string(d.scriptHeapMiB())},
        {"{blankwait}", seconds(P::kBlankWaitMs)},
        {"{endwait}", seconds(P::kRendererEndWaitMs)},
        {"{retryafterwait}", seconds(P::kRetryAfterWaitMs)},
        {"{longestpause}", seconds(P::kLongestRetryPauseMs)},
        {"{linebound}", seconds(d.lineBoundMs())},
        {"{attemptbound}", attemptBoundWords(d)},
        {"{beyondretries}", std::to_string(P::kTriesBeyondRetries)},
        {"{retries}", std::to_string(P::kDefaultRetries)},
        {"{httpjobs}", std::to_string(P::kDefaultPlainJobs)},
        {"{parallelonly}", parallelOnlyOptions()},
        {"{proofcheck}", std::to_string(P::kProofCheckEvery)},
        {"{proofgiveup}", std::to_string(P::kProofGiveUp)},
        {"{proofpages}", std::to_string(P::kDefaultProofPages)},
        {"{bodybound}", std::to_string(FetchSettings::kDefaultMaxBodyBytes >> 20)},
        {"{firstbackoff}", seconds(P::kFirstBackoffMs)},
        {"{longestbackoff}", seconds(P::kLongestBackoffMs)},
        {"{scrollrounds}", std::to_string(P::kDefaultScrollRounds)},
        {"{viewwidth}", std::to_string(P::kScrollViewWidth)},
        {"{viewheight}", std::to_string(P::kScrollViewHeight)},
    };
    // Each placeholder in turn has every occurrence replaced, in the table's order, searching
    // again from the start of the text each time. A brace name that is not in the table, such as
    // {range}, stays as it is.
    for (const auto& [name, value] : numbers)
        for (std::size_t at; (at = text.find(name)) != std::string::npos;)
            text.replace(at, std::strlen(name), value);
    return text;
}


} // namespace lt
