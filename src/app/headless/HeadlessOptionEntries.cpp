/*
 * Defines the table of every command option. Each entry holds the option's long and short name,
 * the name of its value, the kind of value it takes, its help group, its numeric bounds, its full
 * and brief help texts, and a function that stores a parsed value into the command's options
 * (p.o), refusing bad values with Error or UsageError. Three lookups expose the table: the whole
 * span in order, an entry by long name, and an entry by short letter. The help builders and the
 * {parallelonly} list read the table in order, so an entry's place here is its place in the help
 * within its group.
 */
#include "app/headless/HeadlessOptionEntries.h"

#include "crawl/AddressFilter.h"
#include "crawl/CrawlScope.h"
#include "fetch/ResolveEntry.h"
#include "queue/QueueAddress.h"

#include "base/Error.h"
#include "search/Interval.h"
#include "text/IntegerText.h"

namespace lt {

namespace {

using Entry = HeadlessOptionEntry;
using V = Entry::Value;
using G = Entry::Group;
using N = Entry::Needs;

// text, refused when empty: "--save needs a file name".
const std::string& given(const char* option, const std::string& text, const char* what)
{
    // Refuses an empty value with the option's name, as in "--output needs a file name". It
    // returns a reference to the caller's own string; each caller assigns that straight into a
    // string member of the options, which copies it.
    if (text.empty())
        throw Error(std::string(option) + " needs " + what);
    return text;
}

// Parses text with strToInt and turns any Error it throws into one that names the option and the
// text, as in "--continue needs a whole number, not 'x'". Only Error is caught; anything else
// strToInt throws passes through unchanged. The result is a signed 32-bit value, so the caller
// checks the sign itself.
std::int32_t wholeNumber(const std::string& option, const std::string& text)
{
    try {
        return strToInt(text);
    } catch (const Error&) {
        throw Error(option + " needs a whole number, not '" + text + "'");
    }
}

// Each entry's fields, in order: the long name; the short name ("-j" or empty); the value name for
// the help; the value kind; the group; the low and high bounds; a unit text such as " seconds";
// the full help; the apply function; then, optionally, the search it needs and the brief help.
// Number entries' apply functions read the number, Text entries read the text and the rest read
// neither, except --continue, which reads the text and the flag. In the help, {range} is filled
// from the two bounds and the other brace names by withSettings.
const Entry kOptions[] = {
    {"--jobs", "-j", "N", V::Number, G::Reading, 1, HeadlessOptions::kMaxJobs, "",
     "load N pages in the browser at once ({range}, default {jobs}; pages read over plain HTTP, see --render, "
     "go up to --http-jobs besides them), each in a browser context of its own, new for every line: its own connections, "
     "cookies, storage, cache and renderer, so that no page's open requests, scripts or crashes hold another and "
     "nothing one page sets reaches another (see \"What a site sees\" below). A page is read as soon as its links are there (see \"When a page is read\"), at the latest after "
     "--timeout. The links come out in list order, as one page at a time would give them. A page that cannot be "
     "loaded (\"connection refused\", \"host not found\", \"certificate not trusted\", ...) or whose links "
     "cannot be read is reported on standard error with its line number, address and the reason, and the search "
     "goes on. A page the site serves with an HTTP error status (a 404 with a menu) is harvested, and its status "
     "reported the same way.",
     [](ParsedCommand& p, const std::string&, std::int32_t n, bool) { p.o.jobs = n; },
     N::Parallel, "browser pages loaded at once ({range}, default {jobs})"},
    {"--http-jobs", "", "N", V::Number, G::Reading, 1, ParallelSettings::kMaxPlainJobs, "",
     "read up to N pages over plain HTTP at once ({range}, default {httpjobs}, at least --jobs), besides the "
     "browser's --jobs: a plain reading costs the machine little, and a site that answers in 200 ms gives 5 pages a "
     "second for each one in flight. Per site they stay within --per-site and --delay.",
     [](ParsedCommand& p, const std::string&, std::int32_t n, bool) { p.o.plainJobs = n; }, N::Parallel,
     "pages read over plain HTTP at once (default {httpjobs})"},
    {"--settle", "", "MS", V::Number, G::Reading, 0, 60000, " milliseconds",
     "how long a page's links must stand still, once nothing else holds it, before it is read (default {settle}: "
     "one frame).",
     [](ParsedCommand& p, const std::string&, std::int32_t n, bool) { p.o.settleMs = n; }, N::Parallel},
    {"--timeout", "", "SECONDS", V::Number, G::Reading, 1, 3600, " seconds",
     "read a page that is still not ready after this long, as it stands (default {timeout}); a page "
     "whose links keep changing (a ticker) is read then. A page whose renderer does not answer within the link "
     "wait ({linkwait} seconds, or --timeout when that is shorter) has hung: it is reported and its renderer "
     "ended. Over plain HTTP it bounds a page from its request to its links, its parse included: a page not "
     "read by then fails (\"timed out\").",
     [](ParsedCommand& p, const std::string&, std::int32_t n, bool) { p.o.timeoutSeconds = n; },
     N::Parallel, "read a page as it stands after SECONDS (default {timeout})"},
    {"--images", "", "", V::None, G::Reading, 0, 0, "",
     "let pages fetch images, fonts, media and frames of other sites too (by default they do not: "
     "nobody sees them and no link of the page comes from them).",
     [](ParsedCommand& p, const std::string&, std::int32_t, bool) { p.o.images = true; }, N::Parallel},
    {"--per-site", "", "N", V::Number, G::Reading, 1, HeadlessOptions::kMaxJobs, "",
     "at most N requests of the run to one site (host name) at once ({range}): page loads, the plain readings "
     "beside a page read both ways, robots.txt and sitemaps. By default the site's pages are bounded, as many as "
     "--jobs, at most {sitecap} (see \"What a site sees\" below).",
     [](ParsedCommand& p, const std::string&, std::int32_t n, bool) { p.o.perSite = n; },
     N::Parallel, "at most N requests to one site at once"},
    {"--delay", "", "MS", V::Number, G::Reading, 0, 3600000, " milliseconds",
     "at least MS milliseconds between the starts of two requests of the run to one site: page loads, loads "
     "again after a failure, each reading of a page read both ways, robots.txt and sitemaps (default 0).",
     [](ParsedCommand& p, const std::string&, std::int32_t n, bool) { p.o.delayMs = n; },
     N::Parallel, "at least MS between two requests to one site"},
    {"--retries", "", "N", V::Number, G::Reading, 0, HeadlessOptions::kMaxRetries, "",
     "load a page whose own load failed again, up to N times ({range}, default {retries}), after pauses "
     "of {firstbackoff} s, doubling each time, at most {longestbackoff} s. Failures that count: no connection "
     "(refused, unreachable, no network), a reset, closed or timed-out connection, an empty answer, HTTP 408, 429 "
     "and 5xx. After a 429 or 503 the page's Retry-After is asked for with a HEAD request and waited for, up to "
     "{longestpause} seconds; a site that asks for longer is not tried again, and its page is read as it came.",
     [](ParsedCommand& p, const std::string&, std::int32_t n, bool) { p.o.retries = n; },
     N::Parallel, "load a failed page again up to N times (default {retries})"},
    {"--max-page-memory", "", "MIB", V::Number, G::Reading, ParallelSettings::kMinPageMemoryMiB,
     ParallelSettings::kMaxPageMemoryMiB, " MiB",
     "the memory one page's renderer may hold, in MiB ({range}, default {memory}). A renderer that "
     "holds more is ended and its page reported; the heap of its scripts is kept below that, so that most such "
     "pages end sooner (see \"Bounds\" below).",
     [](ParsedCommand& p, const std::string&, std::int32_t n, bool) { p.o.pageMemoryMiB = n; }, N::Parallel},
    {"--insecure", "-k", "", V::None, G::Network, 0, 0, "",
     "accept the certificates of https sites that the browser does not trust (self-signed, expired, of another "
     "name), as curl -k does. Without it, their pages are reported as \"certificate not trusted\".",
     [](ParsedCommand& p, const std::string&, std::int32_t, bool) { p.o.insecure = true; }},
    {"--interval", "", "SECONDS", V::Number, G::Reading, kIntervalMin, kIntervalMax, " seconds",
     "search step by step as the window program does, one page at a time, each step SECONDS long ({range}; the "
     "window's default is 5): a page is read at the first step after it has loaded, at the latest after six "
     "steps. Its output is the parallel search's for pages whose links are there once they have loaded; links "
     "that a page's scripts add later it misses when its step comes first. A page that fails is not reported and "
     "counts for no exit status. {parallelonly} belong to the parallel search and do not go with it.",
     [](ParsedCommand& p, const std::string&, std::int32_t n, bool) { p.o.interval = n; },
     N::Either, "the window program's search, one page a step"},
    {"--own-site", "", "", V::None, G::Filters, 0, 0, "",
     "accept only links that contain the page's own site (the last two parts of its host name).",
     [](ParsedCommand& p, const std::string&, std::int32_t, bool) { p.o.ownSite = true; },
     N::Either, "only links of the page's own site"},
    {"--filter", "", "", V::None, G::Filters, 0, 0, "",
     "apply the filter lists: a link must contain every must-contain text and none of the must-not-contain texts.",
     [](ParsedCommand& p, const std::string&, std::int32_t, bool) { p.o.filter = true; }},
    {"--contain", "", "TEXT", V::Text, G::Filters, 0, 0, "",
     "a must-contain text; repeat for more. Replaces the saved list (default: \"http://\").",
     [](ParsedCommand& p, const std::string& text, std::int32_t, bool) {
         // An empty optional means --contain was not given at all. The first --contain engages it
         // with an empty list instead of adding to anything, so after parsing it holds exactly the
         // texts given on the command line. That is what lets it stand for the whole list the help
         // says it replaces.
         if (!p.o.mustContain)
             p.o.mustContain.emplace();
         // Each repeat appends in command-line order. A text given twice is kept twice, and an
         // empty text is stored like any other.
         p.o.mustContain->push_back(text);
     }},
    {"--not-contain", "", "TEXT", V::Text, G::Filters, 0, 0, "",
     "a must-not-contain text; repeat for more. Replaces the saved list (default: \"#\").",
     [](ParsedCommand& p, const std::string& text, std::int32_t, bool) {
         // The same scheme as --contain, for the must-not-contain list: disengaged until the first
         // --not-contain, then holding only the texts given.
         if (!p.o.mustNotContain)
             p.o.mustNotContain.emplace();
         p.o.mustNotContain->push_back(text);
     }},
    {"--http-only", "", "", V::None, G::Filters, 0, 0, "",
     "accept only links that begin with \"http://\", as the window program does; by default those that begin "
     "with \"https://\" are accepted too.",
     [](ParsedCommand& p, const std::string&, std::int32_t, bool) { p.o.https = false; },
     N::Either, "only links that begin with \"http://\""},
    {"--https", "", "", V::None, G::Filters, 0, 0, "",
     "accept links that begin with \"https://\" too, as linktrawl does by default; for older command lines.",
     [](ParsedCommand& p, const std::string&, std::int32_t, bool) { p.o.https = true; }},
    {"--deep", "", "", V::None, G::Reading, 0, 0, "",
     "also read the links inside the page's frames (iframes, framesets) of its own origin and inside open shadow "
     "roots, at any depth, with or without --jobs: each one's links stand where its frame or element stands in the "
     "page, and the same rules apply to them as to the page's own, each link once per page. With --jobs a page is "
     "then read only once those frames are ready too (see \"When a page is read\" below). Frames of another "
     "origin are out of reach.",
     [](ParsedCommand& p, const std::string&, std::int32_t, bool) { p.o.deep = true; }},
    {"--scroll", "", "", V::None, G::Reading, 0, 0, "",
     "once a page is read, scroll it to its end: its document and the boxes that scroll on their own and hold most "
     "of it, one whose links go as others come (a list that holds only the rows in view) in steps of its own "
     "height. Then wait until it is ready again and read it again; repeat while a round brings links or lets the "
     "page grow, at most --scroll-max rounds, all within the page's --timeout. The page gets a window of "
     "{viewwidth}x{viewheight} pixels. Every link the page showed at any moment counts, rows such a list removed "
     "again too, each once, in the order they appeared: the first reading as without --scroll, then what each "
     "round added. A page that does not grow costs one wait more at most; an endless feed stops at a bound, its "
     "links so far are written, and that is no failure (--report says it stopped at the bound). With --deep, the "
     "frames of the page's own origin are scrolled too, each after the document that holds it, and their links "
     "gathered the same way.",
     [](ParsedCommand& p, const std::string&, std::int32_t, bool) { p.o.scroll = true; }, N::Parallel},
    {"--click", "", "SELECTOR", V::Text, G::Reading, 0, 0, "",
     "after each round (with or without --scroll), press the first visible element that the CSS selector matches "
     "(\"button.load-more\"); repeat for more selectors. Rounds go on while such an element is there and a press "
     "brings links, within the bounds of --scroll. A selector that is not valid CSS matches nothing.",
     [](ParsedCommand& p, const std::string& text, std::int32_t, bool) { p.o.clickSelectors.push_back(text); },
     N::Parallel},
    {"--scroll-max", "", "N", V::Number, G::Reading, 1, ParallelSettings::kMaxScrollRounds, "",
     "the most rounds of --scroll and --click on one page ({range}, default {scrollrounds}).",
     [](ParsedCommand& p, const std::string&, std::int32_t n, bool) { p.o.scrollRounds = n; }, N::Parallel},
    {"--depth", "", "N", V::Number, G::Crawl, 0, 1000, "",
     "follow links from each page of the list up to N steps ({range}, default 0: the list alone). A crawl reads "
     "each page once (its address normalized: without its fragment, scheme and host in lower case, default port "
     "dropped, escapes made canonical; a redirect to a page read already counts as read), numbers the pages it "
     "finds after the list's lines, breadth first (depth, then the line that first linked to it, then the link's "
     "place on that page), so that its output is the same whatever --jobs and however often it was killed and "
     "continued, and keeps its frontier in the state folder. Links are followed from all that a page shows, before "
     "the output's filters (--own-site, --contain, --not-contain), within --scope, --include and --exclude; only "
     "links that pass the filters are written. --report gives each line its depth and from, the line that found it.",
     [](ParsedCommand& p, const std::string&, std::int32_t n, bool) { p.o.depth = n; },
     N::Parallel, "follow links N steps from the list's pages (a crawl)"},
    {"--scope", "", "WHERE", V::Text, G::Crawl, 0, 0, "",
     "how far a crawl goes from the page of the list it started at: host (the same host), site (default: the same "
     "registrable domain by the Public Suffix List, compared by whole labels), origin (the same scheme, host and "
     "port) or any.",
     [](ParsedCommand& p, const std::string& text, std::int32_t, bool) {
         // scopeNamed decides which words are accepted. A refused word ends in a UsageError that
         // quotes it, as in "--scope takes host, site, origin or any, not 'domain'".
         if (!scopeNamed(text))
             throw UsageError("--scope takes host, site, origin or any, not '" + text + "'");
         // The word is kept as text, as given, and the last --scope wins.
         p.o.scope = text;
     },
     N::Parallel, "with --depth: host, site (default), origin or any"},
    {"--include", "", "REGEX", V::Text, G::Crawl, 0, 0, "",
     "a crawl follows only addresses in which REGEX (RE2) is found, when any is given; repeat for more.",
     [](ParsedCommand& p, const std::string& text, std::int32_t, bool) {
         // A temporary AddressFilter holding only this include pattern is built and dropped at
         // once. Whatever it does with the pattern, an exception included, happens here while the
         // command line is parsed, and nothing of the filter is kept.
         AddressFilter({text}, {});
         // Only the pattern's text is stored; each repeat adds one more, in order.
         p.o.include.push_back(text);
     },
     N::Parallel},
    {"--exclude", "", "REGEX", V::Text, G::Crawl, 0, 0, "",
     "a crawl follows no address in which REGEX (RE2) is found; repeat for more.",
     [](ParsedCommand& p, const std::string& text, std::int32_t, bool) {
         // The same check as --include, with the pattern given as the filter's exclude pattern.
         AddressFilter({}, {text});
         p.o.exclude.push_back(text);
     },
     N::Parallel, "with --depth: follow no address REGEX finds"},
    {"--max-pages", "", "N", V::Number, G::Crawl, 1, 2000000000, "",
     "a crawl reads at most N lines in all, the list's included; the summary says how many pages it found and "
     "left waiting.",
     [](ParsedCommand& p, const std::string&, std::int32_t n, bool) { p.o.maxPages = n; }, N::Parallel,
     "with --depth: read N lines at most"},
    {"--robots", "", "", V::None, G::Crawl, 0, 0, "",
     "obey robots.txt (RFC 9309), as the user agent's product token reads it (its leading letters; linktrawl "
     "without --user-agent): the group for it, or *, the longest matching rule, Allow winning a tie, * and $; a "
     "site whose robots.txt answers 4xx allows all; one that answers 5xx, does not arrive whole within --timeout "
     "or whose connection fails is unreachable and disallows all, which standard error says once a site and the "
     "reason says (\"robots.txt answered HTTP 500: the site counts as disallowed\"). Each robots.txt is read "
     "once a run, as far as its first 512 KiB. A page it keeps out is skipped, with the reason in --report; so "
     "is a line that redirects to one (the browser may have asked for that page before it is stopped, the "
     "plain reading never does).",
     [](ParsedCommand& p, const std::string&, std::int32_t, bool) { p.o.robots = true; },
     N::Parallel, "obey robots.txt"},
    {"--sitemap", "", "URL", V::Text, G::Crawl, 0, 0, "",
     "read the page addresses of the sitemap at URL (or sitemap index: XML, gzipped or not, or a text sitemap) as "
     "lines of the list, after the list's own, in document order; a child that cannot be read is said and the "
     "others are still read. \"robots\" reads the sitemaps the robots.txt of the list's sites names. Each is "
     "read before the pages, one at a time within --timeout, and as far as 100 MiB uncompressed; an index's "
     "children at most 3 deep, each sitemap once, and none after 10 that could not be had. Repeatable.",
     [](ParsedCommand& p, const std::string& text, std::int32_t, bool) { p.o.sitemaps.push_back(text); },
     N::Parallel, "read the pages a sitemap lists too"},
    {"--resolve", "", "HOST:PORT:ADDRESS", V::Text, G::Network, 0, 0, "",
     "send requests for HOST on PORT to ADDRESS instead of the address HOST resolves to, in the browser and over "
     "plain HTTP alike, as curl's --resolve does (a staging site, several sites on one machine); repeatable.",
     [](ParsedCommand& p, const std::string& text, std::int32_t, bool) {
         // resolveEntry's result is dropped, so the call only makes a text it throws on fail here,
         // at parse time. The text itself is what gets stored, one per --resolve.
         resolveEntry(text);
         p.o.resolve.push_back(text);
     },
     N::Parallel},
    {"--render", "", "WHEN", V::Text, G::Reading, 0, 0, "",
     "how pages are read: auto (the default), always or never. always: by the browser. never: over plain HTTP, "
     "their HTML parsed as the browser parses it, no browser started; what only the browser reads exactly (an "
     "undeclared encoding it would guess, a page that refreshes, frames with --deep) is read as well as HTTP can, "
     "why_browser in the report saying what, and what HTTP reads nothing of (not HTML) fails. auto: every page "
     "not for the browser alone is read over plain HTTP first. A page whose HTML can run nothing (no script the "
     "browser runs, no event handler attribute, no frame, no meta refresh or Refresh header, no object or embed) "
     "gives the browser's links by construction: it is read so, with why_http in the report. A page that can run "
     "something is read by the browser until its kind of page, or what it runs, has proved on its site that HTTP "
     "gives the browser's links. A kind is what an address names: its site, folder, the ending of its file name "
     "and its query's keys (/thread/*.html?page); what a page runs is its scripts, event handlers and frames, the "
     "same on any page of its site that runs the same. Each such page of a kind not proved is read both ways and "
     "the browser's links written; a kind, or what pages run, is proved after --proof pages in a row gave the same "
     "output (final address and written lines, texts included). Then one page in {proofcheck} is still read both "
     "ways, of those that can run nothing too (once one of those differed, its kind proves itself as any), and so "
     "is a page that runs code its kind's pages never ran (a search page among articles). A page "
     "that differs is its "
     "path's: that path is read both ways, by the browser once {proofgiveup} of its pages differed, and its kind "
     "proves itself again, reading each path both ways the first time it comes. Pages with --scroll or --click, "
     "and what only a browser reads exactly, go to the browser; a page that the browser could not read (its "
     "renderer hung, crashed or held too much memory) and whose HTML can run nothing is read over HTTP. In both "
     "modes a plain reading that breaks off fails its line: a body past {bodybound} MiB (decoded) or not whole "
     "within --timeout, broken chunks, a header flood, more than 20 redirects. The proof is kept in the state "
     "folder.",
     [](ParsedCommand& p, const std::string& text, std::int32_t, bool) {
         // Only the three lower-case words are accepted, compared exactly, so "Auto" or "auto " is
         // a UsageError. The last --render given wins.
         if (text == "auto")
             p.o.render = ParallelSettings::Render::Auto;
         else if (text == "always")
             p.o.render = ParallelSettings::Render::Always;
         else if (text == "never")
             p.o.render = ParallelSettings::Render::Never;
         else
             throw UsageError("--render takes auto, always or never, not '" + text + "'");
     },
     N::Parallel, "auto (default), always or never: read in the browser"},
    {"--proof", "", "N", V::Number, G::Reading, 1, ParallelSettings::kMaxProofPages, "",
     "the pages in a row that prove a site for --render auto ({range}, default {proofpages}). By the rule of "
     "three, N pages without a difference bound the share of the site's pages that would differ below 3/N at 95 % "
     "confidence: below 5 % for 60.",
     [](ParsedCommand& p, const std::string&, std::int32_t n, bool) { p.o.proofPages = n; }, N::Parallel},
    {"--queue", "", "URI", V::Text, G::Queue, 0, 0, "",
     "share the run --run names with every linktrawl given the same URI, on any machine: a PostgreSQL server "
     "(postgresql://user@host:port/database or postgres://…, libpq's form; the password from PGPASSWORD or "
     "~/.pgpass, never in URI). The first process puts the list in the run, the others check theirs against it; "
     "each holds about the lines it reads in a second (at least --jobs) with a lease, and commits the lines it "
     "read every 100 ms, so a line is written once, whichever process read it and however many died; a line counts "
     "a try once a page of it began. A crawl (--depth) is shared the same way, and with --render auto the proof of "
     "the sites. A server that goes away is waited for, said once when it goes and once when it is back. The options "
     "that shape the output (format, filters, --render, --deep, --scroll, --click, the crawl's, --robots, "
     "--line-offset) are the run's: a process that comes with others is refused. Its links stay in the queue: "
     "--collect writes them.",
     [](ParsedCommand& p, const std::string& text, std::int32_t, bool) {
         // The address is stored as checkedQueueAddress returns it, not as typed, and a later
         // --queue replaces an earlier one.
         p.o.queueAddress = checkedQueueAddress(text);
     },
     N::Parallel, "share one run through PostgreSQL (--run NAME)"},
    {"--run", "", "NAME", V::Text, G::Queue, 0, 0, "",
     "the name of the run in the --queue server.",
     [](ParsedCommand& p, const std::string& text, std::int32_t, bool) { p.o.queueRun = text; }, N::Parallel},
    {"--collect", "", "", V::None, G::Queue, 0, 0, "",
     "write the output of the --queue run (to standard output, or --output, and --report), in line order, byte for "
     "byte what one process alone writes, as its lines are done, until the run is done; a run not begun yet is "
     "waited for, and said so. Takes no list.",
     [](ParsedCommand& p, const std::string&, std::int32_t, bool) { p.o.collect = true; }, N::Parallel},
    {"--status", "", "", V::None, G::Queue, 0, 0, "",
     "print the lines of the --queue run done, failed, in flight and waiting, in all and per process (as each "
     "process's summary counts them), with the rate over the last minute; a run not there ends it with status 1. "
     "Takes no list.",
     [](ParsedCommand& p, const std::string&, std::int32_t, bool) { p.o.status = true; }, N::Parallel},
    {"--lease", "", "SECONDS", V::Number, G::Queue, 5, 3600, " seconds",
     "how long a line a --queue process claimed stays its own without being renewed ({range}, default 60); it "
     "renews every third of that. A line whose process died goes to another after it.",
     [](ParsedCommand& p, const std::string&, std::int32_t n, bool) { p.o.leaseSeconds = n; }, N::Parallel},
    {"--continue", "", "[N]", V::OptionalNumber, G::Runs, 0, 0, "",
     "go on with the last saved search (its address list and options) from line N+1; without N, from the position "
     "it saved last (after a stop, or its last checkpoint when it was killed). The options that shape its output "
     "(--format, --render, --deep, --scroll, --click, the crawl's, --robots, --line-offset) are the saved search's: "
     "one given otherwise is refused. The network options and --jobs are given again.",
     [](ParsedCommand& p, const std::string& text, std::int32_t, bool hasNumber) {
         // The line number is optional: without it the saved position counts.
         p.o.continueAfter = HeadlessOptions::kSavedPosition;
         // hasNumber is true only when the optional N came with the option, and text is then that
         // number's text. Because kSavedPosition is set first, a bare --continue goes back to the
         // saved position, even when it comes after an earlier --continue 5.
         if (hasNumber) {
             // A text that strToInt refuses ends here with "--continue needs a whole number, not
             // '...'".
             const std::int32_t n = wholeNumber("--continue", text);
             if (n < 0)
                 throw Error("--continue needs a line number of 0 or more");
             p.o.continueAfter = n;
         }
     }, N::Either, "go on with the saved search (after Ctrl-C, a kill)"},
    {"--resume", "", "", V::None, G::Runs, 0, 0, "",
     "continue the saved search of the state folder from the position it saved when it searched the same list "
     "file, else start a new one: one command line for a run and its reruns (see \"Many machines\" below). "
     "--output and --report files are then continued from the last checkpoint too.",
     [](ParsedCommand& p, const std::string&, std::int32_t, bool) { p.o.resume = true; }},
    {"--line-offset", "", "N", V::Number, G::Runs, 0, 2147483647, "",
     "number the lines of the list from N+1 instead of 1, in the output, the report and the messages: for a part of "
     "a longer list that begins after N lines. The saved position counts the part's own lines; give the option "
     "again with --continue.",
     [](ParsedCommand& p, const std::string&, std::int32_t n, bool) { p.o.lineOffset = n; }},

    {"--proxy", "-x", "URL", V::Text, G::Network, 0, 0, "",
     "load every page through the proxy at URL: http://HOST:PORT, https://HOST:PORT (spoken to over TLS), "
     "socks5://HOST:PORT or socks4://HOST:PORT; PORT is 1080 when left out (443 for https://), as with curl. "
     "USER:PASSWORD@ before HOST is the login for an HTTP proxy that asks for one (%40 for an @ in it); the "
     "password is hidden from the process list once it is read, and the proxy variables keep it off the command "
     "line altogether. Replaces the proxy variables (see \"Environment\" below).",
     [](ParsedCommand& p, const std::string& url, std::int32_t, bool) { p.o.proxy = proxyFromUrl(url); },
     N::Either, "load every page through the proxy at URL"},
    {"--cookies", "-b", "FILE", V::Text, G::Network, 0, 0, "",
     "send the cookies of FILE, a cookies.txt as curl -c, wget --save-cookies and browsers' exports write it "
     "(Netscape format: per line domain, include-subdomains, path, secure, expiry, name and value, separated by "
     "TABs; \"#HttpOnly_\" before the domain marks an httpOnly cookie). Expired ones are left out. A line that is "
     "none stops the run before it starts. Without --jobs, like the cookies sites set, they stay in the browser's "
     "data until they expire. With --jobs every page starts with them and nothing else, in both readings: what "
     "a page sets (by its answers or its scripts) counts within its own load, its redirects included, and "
     "reaches no other page, so the output is the same whatever --jobs. Pages that need a session (a login) "
     "need its cookie here.",
     [](ParsedCommand& p, const std::string& file, std::int32_t, bool) {
         // An empty name is refused; any other name is stored as given, and the file is not opened
         // here.
         p.o.cookieFile = given("--cookies", file, "a file name");
     }, N::Either, "send the cookies of a cookies.txt"},
    {"--user-agent", "-A", "TEXT", V::Text, G::Network, 0, 0, "",
     "send TEXT as the User-Agent of every request; the pages' scripts see it too (navigator.userAgent).",
     [](ParsedCommand& p, const std::string& text, std::int32_t, bool) { p.o.userAgent = headerValue("--user-agent", text); }},
    {"--header", "-H", "HEADER", V::Text, G::Network, 0, 0, "",
     "add HEADER, \"Name: value\", to every request, a page's own and those of its scripts; repeat for more. A "
     "later one of the same name replaces an earlier one. Host, Cookie, User-Agent and the like are the "
     "browser's or other options'. @FILE reads the headers of FILE, one a line (blank lines and lines starting "
     "with # passed over). A header's value given here is hidden from the process list once it is read, but "
     "a header file or the proxy variables (see \"Environment\") keep a secret off the command line altogether.",
     [](ParsedCommand& p, const std::string& text, std::int32_t, bool) {
         // A value starting with '@' names a header file, everything after the '@' being the file
         // name. Each header readHeaderFile returns is moved onto the end of the list, in its
         // order. An empty value fails this test and goes on to parseHttpHeader.
         if (!text.empty() && text[0] == '@') {
             for (HttpHeader& h : readHeaderFile(text.substr(1)))
                 p.o.headers.push_back(std::move(h));
             // Returning here keeps the "@FILE" text itself from also being parsed as a header.
             return;
         }
         // A single "Name: value" goes through parseHttpHeader and is appended after the headers
         // already given. A repeated name is appended too; nothing is removed at this point.
         p.o.headers.push_back(parseHttpHeader(text));
     }, N::Either, "add HEADER (\"Name: value\") to every request"},

    {"--format", "", "FORMAT", V::Text, G::Output, 0, 0, "",
     "text (default): one link per line;\n"
     "jsonl: one JSON object per line, {\"line\":N,\"page\":\"PAGE\",\"link\":\"LINK\",\"text\":\"TEXT\"}, "
     "UTF-8;\n"
     "csv: RFC 4180 with the header line,page,link,text.\n"
     "N is the line of the list, PAGE the address of the page the link was found on, TEXT the link's text (on a "
     "forum's list page, the thread's title): its text content, all the text inside it whether the page's style "
     "shows it or not, as Scrapy reads it, with every run of blanks and line breaks made one space, at most 200 "
     "characters; empty for a picture alone. A link found more than once on a page has the text of its first "
     "occurrence.",
     [](ParsedCommand& p, const std::string& name, std::int32_t, bool) {
         // parseFormat writes the chosen format into p.o.format and returns whether it knew the
         // name. A false return becomes an Error that quotes the name.
         if (!LinkOutput::parseFormat(name, p.o.format))
             throw Error("--format is text, jsonl or csv, not '" + name + "'");
     }, N::Either, "text (default), jsonl or csv"},
    {"--uri", "", "", V::None, G::Output, 0, 0, "",
     "write every address (links, pages and the --report's addresses) as a URI, as the engine's href gives it: "
     "host names in punycode (xn--), everything else that is not ASCII percent-encoded in UTF-8 "
     "(http://xn--bcher-kva.example/%E4%B8%AD). By default they are written as the window program's address bar "
     "shows them, an IRI: http://bücher.example/中 (escapes that mean something, %20, %2F, and bytes that are not "
     "UTF-8 stay escaped). Give it to --collect as the run's processes were given it.",
     [](ParsedCommand& p, const std::string&, std::int32_t, bool) { p.o.uris = true; }, N::Either,
     "write addresses as URIs (xn--, %E4), not as IRIs"},
    {"--output", "-o", "FILE", V::Text, G::Output, 0, 0, "",
     "write the links to FILE instead of standard output, in the --format, as curl -o does. FILE reaches the disk at "
     "every checkpoint; a continued run (--continue, --resume) given the same FILE cuts it back to its last "
     "checkpoint and goes on writing it, so that it has every page's links once.",
     [](ParsedCommand& p, const std::string& file, std::int32_t, bool) {
         // The same empty-name rule as --cookies, with this option's own name in the message.
         p.o.outputFile = given("--output", file, "a file name");
     }, N::Either, "write the links to FILE, not standard output"},
    {"--report", "", "FILE", V::Text, G::Output, 0, 0, "",
     "write to FILE one JSON object per line of the list, in list order, as the line ends, whether its page was "
     "read or not, such as {\"line\":7, \"address\":\"http://a.example/\", \"final\":\"https://a.example/\", "
     "\"status\":200, \"type\":\"text/html\", \"outcome\":\"read\", \"reason\":null, \"links\":12, \"ms\":840, "
     "\"tries\":1} (without the blanks): line is the line's number, address its address (for a page a crawl "
     "found, its normalized address, and link beside it the link as found when that differs: its fragment), final "
     "the address its page showed after redirects (null when it showed none), status and type the HTTP status and "
     "the media type of its page when its reading knew them (every page read over HTTP; the browser tells its media "
     "type and an error's status; else null), outcome read, failed (the page could not be loaded or read, or came "
     "with an HTTP error status, or showed no page of its own, such as a download; reason says why) or skipped (the line is no address, or empty), links the number "
     "of links written for the page, ms the time from the start of its last load to its reading, tries the number "
     "of its loads. A page whose --scroll stopped at its bound while it still grew has \"scroll\":\"bound\" too; "
     "via tells how a page was read (browser, http or both, see --render), with why_browser when a page for HTTP "
     "went to the browser (with --render never: what only the browser reads exactly), why_http when a page to be "
     "read both ways or by the browser was read over HTTP alone, and differed, for a page read both ways whose "
     "readings differed, naming what: the final address, a link, the links' order or a text. Checkpointed and "
     "continued as --output is.",
     [](ParsedCommand& p, const std::string& file, std::int32_t, bool) {
         // Refused when empty, like --output, and a later --report replaces the file name.
         p.o.reportFile = given("--report", file, "a file name");
     }, N::Parallel, "a JSON record of every line: outcome, status, type"},
    {"--stages", "", "", V::None, G::Output, 0, 0, "",
     "add to each --report record where its page's time went, in milliseconds: \"stages\":{\"blank\" (its slot "
     "showing a blank page after the line before), \"turn\" (waiting for its site's turn), \"document\" (until its "
     "document came), \"parse\", \"ready\" (until the readiness rule read it), \"read\" (the reading of its links), "
     "\"leave\", \"total\"}.",
     [](ParsedCommand& p, const std::string&, std::int32_t, bool) { p.o.stages = true; }, N::Parallel},
    {"--save", "", "FILE", V::Text, G::Output, 0, 0, "",
     "also write the accepted links to FILE as the window program saves them, one per line (CR LF) whatever the "
     "--format; FILE is replaced at the first checkpoint (or the end, when that comes first) and then grows, and "
     "a continued run writes it anew.",
     [](ParsedCommand& p, const std::string& file, std::int32_t, bool) {
         // Refused when empty; the file is neither opened nor replaced while parsing.
         p.o.saveFile = given("--save", file, "a file name");
     }},
    {"--state-dir", "", "DIR", V::Text, G::Runs, 0, 0, "",
     "keep the progress and filter files and the browser's data in DIR (made when missing) instead of the program "
     "folder and ~/.local/share/linktrawler/engine. Runs with different folders can go side by side; a run on a "
     "folder in use refuses.",
     [](ParsedCommand& p, const std::string& dir, std::int32_t, bool) {
         // The folder name is only checked for emptiness here ("--state-dir needs a folder");
         // whether the folder exists is not looked at.
         p.o.stateDir = given("--state-dir", dir, "a folder");
     }, N::Either, "keep the saved search and browser data in DIR"},
    {"--checkpoint", "", "SECONDS", V::Number, G::Runs, 1, 3600, " seconds",
     "save the position every SECONDS while the run goes ({range}, default 30; see \"Long runs\" below).",
     [](ParsedCommand& p, const std::string&, std::int32_t n, bool) { p.o.checkpointSeconds = n; }},
    {"--quiet", "-q", "", V::None, G::Output, 0, 0, "",
     "show no progress line and no summary; the messages about pages and failures still come.",
     [](ParsedCommand& p, const std::string&, std::int32_t, bool) { p.o.quiet = true; },
     N::Either, "no progress line and no closing summary"},
    {"--verbose", "-v", "", V::None, G::Output, 0, 0, "",
     "also show the browser engine's and Qt's own log lines on standard error (by default only their fatal ones).",
     [](ParsedCommand& p, const std::string&, std::int32_t, bool) { p.o.verbose = true; }},
    {"--help", "-h", "[TOPIC]", V::OptionalTopic, G::Output, 0, 0, "",
     "show the options users reach for first, a line each; TOPIC all: every option, note and exit status in full, "
     "as the manual page has them; TOPIC reading, filters, crawl, network, output, runs or queue: that group of "
     "options in full, with its notes.",
     [](ParsedCommand& p, const std::string&, std::int32_t, bool) { p.o.help = true; }, N::Either,
     "this; TOPIC: all, or one group (see below)"},
    {"--version", "-V", "", V::None, G::Output, 0, 0, "", "show the version of linktrawl.",
     [](ParsedCommand& p, const std::string&, std::int32_t, bool) { p.o.version = true; }},
};

} // namespace

// A view of the static table, valid for the whole program, in the table's order.
std::span<const HeadlessOptionEntry> headlessOptionEntries()
{
    return kOptions;
}

// A linear search by exact long name, the leading "--" included, so "jobs" finds nothing. The
// first match wins, and the result is nullptr when no entry has that name.
const HeadlessOptionEntry* headlessOptionNamed(std::string_view longName)
{
    for (const Entry& e : kOptions)
        if (e.name == longName)
            return &e;
    return nullptr;
}

// Matches the letter after the dash of a two-character short name, so 'j' finds --jobs. Entries
// without a short name have an empty one and never match. Case counts: 'v' is --verbose and 'V' is
// --version. The result is nullptr when nothing matches.
const HeadlessOptionEntry* headlessOptionWithShortName(char shortName)
{
    for (const Entry& e : kOptions)
        if (e.shortName.size() == 2 && e.shortName[1] == shortName)
            return &e;
    return nullptr;
}

} // namespace lt
