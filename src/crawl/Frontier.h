#pragma once
#include "crawl/CrawlAddress.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lt {

using LineNumber = std::int64_t;

struct FrontierSettings {
    int maxDepth = 0;        // --depth: 0 reads the list alone
    LineNumber maxPages = 0; // --max-pages: lines in all, the list's too; 0 for no bound
    bool operator==(const FrontierSettings&) const = default;
};

// A line of a crawl: one of the list, or a page found by following links.
struct CrawlLine {
    LineNumber number = 0;
    std::string address;     // to load: the list's own text, or the found link's load form
    std::string key;         // the normalized key; "" for a list line that is no http(s) address
    int depth = 0;           // 0 for a list line
    LineNumber from = 0;     // the line whose page linked to it; 0 for a list line
    LineNumber seed = 0;     // the list line it descends from (itself for a list line)
    std::string seedAddress; // that list line's address, the one scope is judged from
    // Where the seed's page ended after redirects, once it is delivered
    // and when it moved ("http://a.example" to "https://www.a.example/"):
    // scope is judged from it too.
    std::string seedFinal;
    // An earlier line this one is known to be the same page as, so far
    // (0: none known): it need not be loaded. deliver() gives the last word.
    LineNumber sameAs = 0;
};

enum class LineState {
    Known,  // the line is there
    NotYet, // a line still to be delivered, or the list, may still add it: ask again later
    End,    // the crawl has no such line and never will
};

struct LineAnswer {
    LineState state = LineState::NotYet;
    CrawlLine line; // when Known
};

struct Delivery {
    // The page was already read as that earlier line (a repeat of the list,
    // a redirect to a page read before): its links were not followed.
    LineNumber sameAs = 0;
    std::size_t added = 0; // links that got a line (or wait for the list's end to get one)
};

// The lines of a crawl, numbered breadth first, and the set of pages seen.
//
// The list's lines are lines 1..N, added in order as the list is read.
// Lines are delivered strictly in line order; at delivery of line L the
// page's followed links (in scope, through the filters, in page order)
// whose keys are new get the next numbers, so the numbering goes by depth,
// then by the line that first linked, then by the link's place on it.
// Found lines come after the list's last line: those found before the list
// ends wait, and are numbered in that order when it ends. A list line
// that comes after a link to the same page takes it over: the waiting
// link is dropped, so the numbering does not depend on how far the list
// had been read. In a crawl (maxDepth > 0) a list line seen before is a
// repeat, and a line whose key or final address another line read first
// is that line's page (deliver says which). Once maxPages lines exist no
// more are numbered, list lines included.
//
// Nothing is kept but by commit(position), all changes since the last one
// at once with the position beside them. An implementation opened again
// after a kill is at the last commit: the run goes on from that position,
// adds the list's lines and delivers the lines after it again, and gets the
// numbering an unbroken run gets. Adding a line again, or delivering a line
// delivered before, changes nothing.
//
// A shared implementation (many processes on one database, each loading
// some of the lines) must keep the numbering a function of line order, not
// of which process calls first: deliveries are applied in line order (one
// of line L that comes before every earlier line is delivered is queued,
// its final address and its links by (L, place), and applied when the
// shared delivered mark reaches L - 1); the next number comes from a
// counter row, locked in the transaction that applies a delivery; the seen
// set is a unique key, inserted with ON CONFLICT DO NOTHING. Each process
// commits its own position.
class Frontier {
public:
    virtual ~Frontier() = default;

    // The list's line n (the next one, 1 first) with its text. false: the
    // line gets no number, as maxPages lines exist; the list ends there.
    virtual bool addListLine(LineNumber n, std::string_view address) = 0;
    // The list has no more lines.
    virtual void endList() = 0;
    virtual LineAnswer line(LineNumber n) = 0;
    // Line n is delivered (the next one in line order): finalAddress is where
    // its page ended after redirects (nothing when it did not load or did
    // not move), links its followed links in page order (see LinkScope).
    // Every line is delivered, those skipped or failed too.
    virtual Delivery deliver(LineNumber n, std::optional<std::string_view> finalAddress,
                             const std::vector<CrawlAddress>& links) = 0;
    // Keeps every change so far, with the run's position.
    virtual void commit(std::int64_t position) = 0;
    // The position of the last commit; nothing for a new crawl.
    virtual std::optional<std::int64_t> committedPosition() const = 0;
    // Pages found that got no line because maxPages lines existed, each
    // counted once.
    virtual LineNumber leftWaiting() const { return 0; }
};

} // namespace lt
