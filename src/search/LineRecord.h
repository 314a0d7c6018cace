#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace lt {

// What became of one line of the list: one record a line, in list order.
struct LineRecord {
    enum class Outcome {
        Read,    // its page was read (as it stood, when its time was up)
        Failed,  // not loaded, not readable, or served with an HTTP error status
        Skipped, // no address (or an empty line): nothing was loaded
    };
    std::int64_t line = 0;
    // The list's line, or the normalized address of a page a crawl found.
    std::string address;
    // The link that led a crawl to its page, when it differs from address
    // (its fragment).
    std::optional<std::string> link = std::nullopt;
    // The address the page showed after redirects; none when it showed none.
    std::optional<std::string> final;
    // The HTTP status and media type of its page, when its reading knew them.
    std::optional<int> status;
    std::optional<std::string> type = std::nullopt;
    Outcome outcome = Outcome::Read;
    // Skipped for a failure (no address, a robots.txt that could not be
    // read), not by choice.
    bool failedSkip = false;
    // Why, when not read.
    std::optional<std::string> reason;
    std::int64_t links = 0; // written for the page
    std::int64_t ms = 0;    // from the start of the last load to its end
    int tries = 0;          // loads
    // Scrolling stopped at its bound while the page still grew.
    bool scrollBound = false;
    // How its page was read ("browser", "http", "both"), when it was read;
    // why by the browser when it was to be read over HTTP (or, read over
    // HTTP, what only the browser reads exactly); why over HTTP alone when
    // it was to be read both ways; and, read both ways, what differed.
    const char* via = nullptr;
    std::string whyBrowser = {};
    std::string whyHttp = {};
    std::string differed = {};
    // A crawled line: its depth and the line whose page linked to it.
    std::optional<int> depth = std::nullopt;
    std::optional<std::int64_t> from = std::nullopt;
    // With --stages: how long each stage of its page took, in ms.
    std::vector<std::pair<std::string, std::int64_t>> stages = {};
};

// {"line":N,"address":"…",["link":"…",]"final":"…"|null,"status":N|null,
// "type":"…"|null,"outcome":"read",
// "reason":"…"|null,"links":N,"ms":N,"tries":N}, "scroll":"bound" before
// the brace for a page whose scrolling stopped at its bound, "via" (and
// "why_browser", "why_http", "differed" when they say something) for a page
// that was loaded, and a line end.
// An address longer than kLongestQuotedAddress bytes is quoted that far
// (whole characters), "..." after it, and "address_bytes":N follows it.
std::string reportLine(const LineRecord& record);
inline constexpr std::size_t kLongestQuotedAddress = 2048;

const char* outcomeName(LineRecord::Outcome outcome);

} // namespace lt
