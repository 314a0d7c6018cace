#pragma once
#include "base/Error.h"
#include "net/HttpHeader.h"
#include "net/ProxyChoice.h"
#include "search/LinkOutput.h"
#include "parallel/ParallelSettings.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace lt {

// What the command line of linktrawl asks for.
struct HeadlessOptions {
    bool help = false;
    // --help TOPIC: "all", or a group of options; empty: the brief help.
    std::string helpTopic;
    bool version = false;
    // The engine's and Qt's own log lines on standard error too.
    bool verbose = false;
    // "-" reads the addresses from standard input.
    std::string listFile;
    // Addresses given on the command line instead of a list file, in order.
    std::vector<std::string> addresses;
    // Asks for the stepped search, with the window's timing; without it
    // pages load in parallel.
    std::optional<std::int32_t> interval;
    bool ownSite = false;
    bool filter = false;
    // Links beginning with "https://" are accepted too (--http-only: not).
    bool https = true;
    // Replace the saved filter lists when given.
    std::optional<std::vector<std::string>> mustContain;
    std::optional<std::vector<std::string>> mustNotContain;
    // Resume the saved search after this line; kSavedPosition: after the
    // position it saved.
    std::optional<std::int32_t> continueAfter;
    std::string saveFile;
    // The links go to this file instead of standard output.
    std::string outputFile;
    // One record for every line of the list.
    std::string reportFile;
    // --stages: the report tells where each page's time went.
    bool stages = false;
    // Added to every line number the run writes or says: the list is a part
    // of a longer one that begins after this many lines.
    std::int64_t lineOffset = 0;
    // Continue the saved search of the state folder when it searched this
    // list, else start one.
    bool resume = false;
    // No progress line and no summary.
    bool quiet = false;
    OutputFormat format = OutputFormat::Text;
    // --uri: addresses written as URIs, not in the address bar's form.
    bool uris = false;
    // Pages in flight; unset for the stepped search (--interval).
    std::optional<int> jobs;
    // --http-jobs: pages read over plain HTTP in flight.
    int plainJobs = ParallelSettings::kDefaultPlainJobs;
    int settleMs = kDefaultSettleMs;
    // With --jobs: pages fetch images, fonts and media too.
    bool images = false;
    // Links of frames of the page's own origin and of open shadow roots too.
    bool deep = false;
    // With --jobs: pages scrolled to their end and pressed (--click) in
    // rounds, at most scrollRounds.
    bool scroll = false;
    std::vector<std::string> clickSelectors;
    int scrollRounds = ParallelSettings::kDefaultScrollRounds;
    // A crawl: --depth (0: the list alone), --scope, --include, --exclude,
    // --max-pages (0: no bound).
    int depth = 0;
    std::string scope = "site";
    std::vector<std::string> include;
    std::vector<std::string> exclude;
    std::int32_t maxPages = 0;
    // --robots; --sitemap (an address, or "robots").
    bool robots = false;
    std::vector<std::string> sitemaps;
    // --resolve, as curl's: HOST:PORT:ADDRESS.
    std::vector<std::string> resolve;
    // --render and --proof: how pages are read in the parallel search.
    ParallelSettings::Render render = ParallelSettings::Render::Auto;
    int proofPages = ParallelSettings::kDefaultProofPages;
    int timeoutSeconds = kDefaultTimeoutSeconds;
    // --queue and --run: a run shared with other processes through a
    // PostgreSQL server; --collect and --status read it; --lease.
    std::string queueAddress;
    std::string queueRun;
    bool collect = false;
    bool status = false;
    int leaseSeconds = 60;
    // With --jobs: how a run treats the sites it loads from.
    std::optional<int> perSite;
    int delayMs = 0;
    int retries = kDefaultRetries;
    // With --jobs: the memory one page's renderer may hold.
    int pageMemoryMiB = ParallelSettings::kDefaultPageMemoryMiB;
    // Certificates the engine does not trust are accepted (curl -k).
    bool insecure = false;
    // Folder of the progress and filter files and of the engine's profile.
    std::string stateDir;
    // How often the position is saved while the run goes.
    int checkpointSeconds = kDefaultCheckpointSeconds;
    // --proxy; without it the proxy variables count.
    std::optional<ProxyChoice> proxy;
    std::string cookieFile;
    std::string userAgent; // the engine's own when empty
    std::vector<HttpHeader> headers;

    static constexpr int kMaxJobs = ParallelSettings::kMaxJobs;
    static constexpr int kDefaultJobs = ParallelSettings::kDefaultJobs;
    static constexpr int kDefaultSettleMs = ParallelSettings::kDefaultSettleMs;
    static constexpr int kDefaultTimeoutSeconds = ParallelSettings::kDefaultTimeoutSeconds;
    static constexpr int kDefaultCheckpointSeconds = 30;
    static constexpr int kDefaultRetries = ParallelSettings::kDefaultRetries;
    static constexpr int kMaxRetries = ParallelSettings::kMaxRetries;
    static constexpr std::int32_t kSavedPosition = -1;

    // The long names of the options given on the command line.
    std::set<std::string> given;

    bool readsStandardInput() const { return listFile == "-"; }
    // The list can be read only once (standard input, a pipe, <(...)): its
    // lines are not counted first, and its total is known at its end.
    bool listStreamed = false;
};

// The address list of a run on standard input, as the progress file keeps
// it: a continued run reads the same lines from standard input again.
inline constexpr const char* kStandardInputPath = "/dev/stdin";

// A command line that cannot be what its user meant: an unknown option, a
// bad value, a missing or extra operand.
class UsageError : public Error {
public:
    using Error::Error;
};

// Raises UsageError on a bad command line, unless --help (or --version) is
// on it: that wins.
HeadlessOptions parseHeadlessOptions(const std::vector<std::string>& args);
// Applies option words ("--depth", "2", ...) to o as the command line does,
// without its checks of options together (options saved with a search).
// Raises UsageError.
void applyOptionWords(HeadlessOptions& o, const std::vector<std::string>& words);

// The options of a command line as it spelt them, in order: each one's
// long name and its words ("-j", "4" or "--jobs=4"); operands and faults
// left out.
struct SpeltOption {
    std::string_view name;
    std::vector<std::string> words;
};
std::vector<SpeltOption> speltOptions(const std::vector<std::string>& args);

// The numbers of the parallel search the options ask for.
ParallelSettings parallelSettingsOf(const HeadlessOptions& options);

// Whether an operand is an address rather than a list file.
bool isAddressOperand(const std::string& operand);

} // namespace lt
