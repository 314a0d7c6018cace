#pragma once
#include "parallel/PageSlots.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace lt {

class RegistrableDomain;

// What a page read both ways showed.
enum class ReadingsCompared {
    Equal,   // the same final address and output lines, texts included
    Differ,  // the browser's output differs: scripts make what it shows
    Unstable // two plain readings of the page differ already (clocks, ads)
};

// Which pages may be read over plain HTTP, proved per site and never
// shared between sites. A site's pages fall into kinds by what their
// address names: its folder and the ending of its file name, with runs of
// digits made one "#", and the names of its query's keys sorted
// ("/thread/*.html", "/*?id"); a documentation site in one folder, each page
// asked with many queries, is one kind, while a forum's thread lists and
// boards are two. A kind starts not proved: each of its pages is read both
// ways and the browser's output written. It is proved after pagesToProve
// pages in a row gave equal outputs: by the rule of three, with 60 the share
// of its pages that would differ is below 5 % at 95 % confidence. A proved
// kind is read over HTTP, one page in checkEvery still both ways.
//
// A page whose outputs differ is its path's fault (the whole path, digits
// made "#": "/thread/#-#.html"): that path is read both ways from then on,
// and by the browser alone once differencesToGiveUp of its pages differed
// (at once when its page differs from itself between two readings). Its
// kind goes back to not proved, and from then on is careful: each of its
// paths is read both ways the first time it comes, over HTTP after that
// once proved again. So a documentation site whose few pages draw links by
// script still reads the rest over HTTP, and those few by the browser. The
// rule counts, it knows no time.
class RenderProof {
public:
    struct Settings {
        int pagesToProve = 60;
        int checkEvery = 50;
        int differencesToGiveUp = 3;
    };

    explicit RenderProof(Settings settings);
    ~RenderProof();

    // How the page of address is read now; a page that is no http(s)
    // address goes to the browser.
    Reading route(const std::string& address);
    // What route() would say, without counting the page: Http for a page of
    // a proved kind, even where route() gives it both ways as a check.
    Reading peek(const std::string& address) const;
    // What reading the page both ways showed; in line order.
    void learn(const std::string& address, ReadingsCompared compared);
    // Why the pages of address's group are read by the browser alone, when
    // they are: for the report.
    std::string browserReason(const std::string& address) const;

    // Groups proved, and differences found, for the summary.
    int provedGroups() const;
    std::int64_t differences() const { return differences_; }

    // The proof as text, one group a line, for the state folder; load() takes
    // it back, and raises lt::Error on a text it cannot read.
    std::string save() const;
    void load(const std::string& text);

private:
    // A path of a careful kind.
    struct Part {
        int differences = 0;
        bool equalSeen = false; // read both ways once, and equal
        bool browser = false;   // its pages go to the browser alone
        std::string reason;
    };
    struct Kind {
        bool proved = false;
        int streak = 0;          // equal outputs in a row
        std::int64_t since = 0;  // pages routed since the proof, for checks
        bool careful = false;    // a page of the kind differed
        std::map<std::string, Part> parts;
    };
    struct Place {
        std::string site;
        std::string kind;
        std::string part;
    };
    // Paths a careful kind remembers as seen equal, at the most: past it
    // they are forgotten and read both ways again when they come.
    static constexpr std::size_t kMostParts = 50000;

    std::optional<Place> placeOf(const std::string& address) const;

    Settings settings_;
    std::unique_ptr<RegistrableDomain> domains_;
    // By site, then by kind.
    std::map<std::string, std::map<std::string, Kind>> sites_;
    std::int64_t differences_ = 0;
};

// The kind of page an address's path and query name, as groups of a site
// tell pages apart: "/thread/*.html?page&sort"; with whole, the whole path:
// "/thread/#.html?page&sort".
std::string addressShape(const std::string& pathAndQuery, bool whole = false);

} // namespace lt
