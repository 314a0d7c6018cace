#pragma once
#include "net/HttpHeader.h"
#include "net/ProxyChoice.h"
#include "search/LinkOutput.h"
#include "search/ParallelSettings.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace lt {

// What the command line of linktrawl asks for.
struct HeadlessOptions {
    bool help = false;
    bool version = false;
    // The engine's and Qt's own log lines on standard error too.
    bool verbose = false;
    // "-" reads the addresses from standard input.
    std::string listFile;
    std::optional<std::int32_t> interval; // the window's default when absent
    bool ownSite = false;
    bool filter = false;
    bool https = false;
    // Replace the saved filter lists when given.
    std::optional<std::vector<std::string>> mustContain;
    std::optional<std::vector<std::string>> mustNotContain;
    // Resume the saved search after this line; kSavedPosition: after the
    // position it saved.
    std::optional<std::int32_t> continueAfter;
    std::string saveFile;
    OutputFormat format = OutputFormat::Text;
    // Pages in flight; without it the search steps as the window's does.
    std::optional<int> jobs;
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
    int timeoutSeconds = kDefaultTimeoutSeconds;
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
    static constexpr int kDefaultSettleMs = ParallelSettings::kDefaultSettleMs;
    static constexpr int kDefaultTimeoutSeconds = ParallelSettings::kDefaultTimeoutSeconds;
    static constexpr int kDefaultCheckpointSeconds = 30;
    static constexpr int kDefaultRetries = ParallelSettings::kDefaultRetries;
    static constexpr int kMaxRetries = ParallelSettings::kMaxRetries;
    static constexpr std::int32_t kSavedPosition = -1;

    bool readsStandardInput() const { return listFile == "-"; }
    // The list can be read only once (standard input, a pipe, <(...)): its
    // lines are not counted first, and its total is known at its end.
    bool listStreamed = false;
};

// The address list of a run on standard input, as the progress file keeps
// it: a continued run reads the same lines from standard input again.
inline constexpr const char* kStandardInputPath = "/dev/stdin";

// Raises lt::Error with a message for the user on a bad command line.
HeadlessOptions parseHeadlessOptions(const std::vector<std::string>& args);

std::string headlessHelpText();

// "linktrawl VERSION", the project's version, with a line end.
std::string headlessVersionText();

} // namespace lt
