#pragma once
#include "base/Ms.h"
#include "load/LoadFailure.h"
#include "parallel/PageSlots.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace lt {

// How a slot's rules (PageLoad) and its page on the engine (PageSlot) talk:
// what the rules ask of the page, what the page's readings give back, and
// what an event brought about for the pool.

// What the reading of a page's links gave.
struct ReadResult {
    enum class Kind {
        Read,       // the location and links of the document shown
        Unreadable, // the document has no links to read (error says why)
        Gone,       // the document went away before it answered
    };
    Kind kind = Kind::Read;
    // Empty when the navigation showed no document of its own.
    std::string location;
    std::vector<std::string> links;
    std::vector<std::string> anchorTexts;
    // The document's media type ("text/html").
    std::string contentType;
    std::string error;
    // ReadSince: the height the page scrolls through (RoundMoves::extent).
    double extent = 0;
};

// What a slot asks of its page on the engine.
struct SlotAction {
    enum class Kind {
        Navigate,      // load address; the document shown before is marked first
        Probe,         // look at the page: PageLoad::probed
        Read,          // read its location and links: PageLoad::readDone
        Stop,          // stop loading, keeping what is shown
        AskRetryAfter, // ask the error page's Retry-After: PageLoad::retryAfterRead
        ShowBlank,     // show a blank document: PageLoad::blankShown
        EndRenderer,   // end the page's renderer: PageLoad::rendererEnded, with a new page
        ReplacePage,   // an ended renderer never said so: take a new page
        Advance,       // scroll to the end and press --click's elements: PageLoad::advanced
        ReadSince,     // read the links shown since the first round: PageLoad::readDone
        Fetch,         // read address over plain HTTP, within budgetMs: PageLoad::fetched
    };
    Kind kind;
    std::uint64_t ticket = 0; // the answer carries it back
    std::string address;      // Navigate, Fetch
    Ms budgetMs = 0;          // Advance: the time its scrolling may take; Fetch: its timeout
    // Fetch: a request beside the slot's own load, which waits for a turn
    // of its own at its site (PageLoad::fetchSent tells when it goes).
    bool ownTurn = false;
};

// What the reading of a page over plain HTTP gave.
struct FetchAnswer {
    enum class Kind {
        Page,         // an HTML page, its links read (its status may be an error's)
        NeedsBrowser, // what only a browser reads exactly: not HTML, a refresh, a guessed encoding, ...
        Failed,       // no page: failure says why
    };
    Kind kind = Kind::Page;
    // Page: the page as its HTML has it; NeedsBrowser: the plain
    // reading's best, when pageRead.
    PlainPage page;
    bool pageRead = false;
    // Failed: why; Page: the error status its page came with.
    std::optional<LoadFailure> failure;
    // The seconds a 429 or 503 asked to wait.
    std::optional<std::int64_t> retryAfter;
    // Page and NeedsBrowser: the HTTP status of the answer and its media
    // type ("text/html", without parameters).
    int status = 0;
    std::string contentType;
    std::string whyBrowser;
    // What of the page's HTML could run (DocumentLinks::runs): nothing
    // when it can run nothing, and its links are its HTML's in any reading.
    std::optional<std::string> runs;
    // DocumentLinks::runsFingerprint: pages that run the same prove together;
    // and runsCode.
    std::string runsFingerprint;
    std::string runsCode;
};

// What an event of a slot brought about besides the state of its load.
struct SlotEffects {
    std::vector<SlotAction> actions;
    // The line ended: read, or given up with the reason.
    std::optional<PageOutcome> outcome;
    // The line waits for its turn again, not before this time.
    std::optional<Ms> waitsUntil;
    // The line no longer counts against its site.
    bool siteFreed = false;
    // The slot's new pages get no renderer: the engine's processes have
    // ended.
    bool engineLost = false;
};

} // namespace lt
