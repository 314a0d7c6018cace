#pragma once
#include "parallel/ParallelSettings.h"
#include "parallel/SlotAction.h"

#include <optional>
#include <string>

namespace lt {

// What a line's plain reading decides for its page, and whether a page the
// browser could not read is read over HTTP instead. Every page routed to
// HTTP, or to be read both ways, is read over HTTP first:
// - a page whose HTML can run nothing (no script the engine runs, no event
//   handler, no frame, no meta refresh, no object or embed) gives the
//   browser's links by construction: routed to prove its kind (Proof), it
//   is read over HTTP alone; a check (Both) still reads it both ways;
// - a page that can run something is read both ways when so routed;
// - what only the browser reads exactly goes to the browser under auto;
//   under never it is read as well as HTTP can, the reason told, or fails
//   with it when HTTP reads nothing of it (not HTML);
// - a failure that came of the retries ends the line, in any mode: the
//   plain reading asks for what the browser asks for, and its failures
//   are the engine's (too many redirects, a body past its bound or cut).
// A page that the browser could not read (its renderer hung, crashed or
// held too much memory) and whose HTML can run nothing is read over HTTP
// under auto, when its plain reading came.
class ReadingPolicy {
public:
    struct Step {
        enum class Kind {
            Deliver,  // the plain reading is the line's output
            Browser,  // the browser reads it alone (why: whyBrowser)
            BothWays, // the browser reads it, the plain reading compared
            Fail,     // the line fails (why: the reason)
        };
        Kind kind = Kind::Deliver;
        std::string why = {};
        // Deliver: why over HTTP alone, for a page routed otherwise.
        std::string whyHttp = {};
    };

    static Step afterPlain(ParallelSettings::Render render, Reading route, const FetchAnswer& answer);

    // The browser could not read the page, for reason; plain: its plain
    // reading, when one came. The words for the report when the plain
    // reading is the output instead.
    static std::optional<std::string> fallback(ParallelSettings::Render render, const FetchAnswer* plain,
                                               const std::string& reason);

    static constexpr const char* kRunsNothing = "its HTML can run nothing";
};

} // namespace lt
