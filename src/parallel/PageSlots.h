#pragma once
#include "parallel/PageStages.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace lt {

// The seam between the search and the ways it reads a page. The search hands
// each slot one address at a time and takes back what came of it; it does
// not know how the page was read. Today every slot is a browser page
// (PagePool, with its rules in PageLoadPool); a reading over plain HTTP
// plugs in here beside it, as another PageSlots or as one that routes each
// line to the browser or to HTTP.

// How a line's page is read.
enum class Reading {
    Browser, // in a browser page, as always
    Http,    // over plain HTTP, its HTML parsed as the browser parses it
    Both,    // both ways, the browser's written, the two compared
    // Both ways to prove its kind, unless its HTML can run nothing: then
    // over HTTP alone (a route, never how a page was read).
    Proof,
};

const char* readingName(Reading reading); // "browser", "http", "both"

// A page read over plain HTTP, in the form the browser's reading gives.
struct PlainPage {
    // Its final address after redirects.
    std::string location;
    std::vector<std::string> links;
    std::vector<std::string> anchorTexts;
    bool operator==(const PlainPage&) const = default;
};

// What a page slot brought back for the address it loaded.
struct PageOutcome {
    // Address of the document shown after the load, in the form the harvest
    // reads; empty when the navigation showed no document of its own.
    std::string location;
    std::vector<std::string> links;
    // Why the page's links could not be read; location and links are then empty.
    std::optional<std::string> error;
    // The load had not finished within its time: the page was read as it stood.
    bool timedOut = false;
    // The page's own load failed, but the document the site sent with the
    // failure (an HTTP error page) was read: why, for the user.
    std::optional<std::string> failure = std::nullopt;
    // The visible text of each link, when the slots read them; else empty.
    std::vector<std::string> anchorTexts = {};
    // Why it was not read by choice (robots.txt disallows where it
    // redirects): the line is skipped, its page no failure.
    std::optional<std::string> keptOut = std::nullopt;
    // The HTTP status of its page, when the reading knew it: every plain
    // reading; the engine tells only an error's.
    std::optional<int> httpStatus = std::nullopt;
    // Its page's media type ("text/html"), when the reading knew it.
    std::optional<std::string> contentType = std::nullopt;
    // Loads of the line, and the time from the start of the last to its end.
    int tries = 0;
    std::int64_t ms = 0;
    // Scrolling or pressing stopped at --scroll-max or --timeout while the
    // page still grew (an endless feed): the links so far were read.
    bool scrollStoppedAtBound = false;
    // The line was neither read nor given up: a stopping search gives it
    // back rather than wait out a retry or load it again, and a search
    // continued from the position reads it.
    bool undone = false;
    // Only a browser reads the page, and the slot has none: the search
    // hands the line to one that has (whyBrowser says why).
    bool toBrowser = false;
    // How the page was read: the written links are the browser's unless
    // it is Http. Read both ways, plain is the plain reading to compare
    // with, and plainUnstable says that two plain readings differed.
    Reading via = Reading::Browser;
    std::optional<PlainPage> plain = std::nullopt;
    bool plainUnstable = false;
    // The plain reading's HTML can run nothing; what it runs, else, and its
    // code (DocumentLinks::runsFingerprint, runsCode).
    bool plainRunsNothing = false;
    std::string plainRuns = {};
    std::string plainCode = {};
    // Why a line asked for over HTTP went to the browser, or, read over
    // HTTP (--render never), what only the browser reads exactly.
    std::string whyBrowser = {};
    // Why a line to be read both ways, or by the browser, was read over
    // HTTP alone: its HTML can run nothing.
    std::string whyHttp = {};
    // When its stages came, for --stages.
    PageStages stages = {};
};

// Pages that load side by side, one address at a time in each slot.
class PageSlots {
public:
    using DoneHandler = std::function<void(int slot, PageOutcome outcome)>;
    virtual ~PageSlots() = default;
    virtual int slotCount() const = 0;
    // The slots from 0 to browserSlots() - 1 read in the browser too; the
    // others over plain HTTP alone.
    virtual int browserSlots() const { return slotCount(); }
    // Starts loading and returns; the outcome comes later through the
    // handler, never from inside load().
    virtual void load(int slot, const std::string& address, Reading reading = Reading::Browser) = 0;
    virtual void setDoneHandler(DoneHandler handler) = 0;
    // The search stops: what is in flight may still be read, but a line
    // that would wait (its turn, a retry's pause) or load again (its
    // renderer lost) comes back undone.
    virtual void stopping() {}
};

} // namespace lt
