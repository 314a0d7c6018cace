#pragma once
#include "parallel/PageSlots.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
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
// script still reads the rest over HTTP, and those few by the browser.
//
// A page routed to prove its kind is read over HTTP alone when its HTML
// can run nothing (ReadingPolicy); one such page in checkEvery of a kind
// is still read both ways, and once one that can run nothing differed,
// the pages of its kind prove themselves as any do. What a page runs (its
// scripts, handlers, frames: DocumentLinks::runsFingerprint) proves itself
// too, on its site, whatever the kinds: pagesToProve pages in a row that ran
// the same and gave equal outputs prove it, and a page routed to prove its
// kind that runs a proved fingerprint is read over HTTP (one in checkEvery
// still both ways); a difference takes the proof back. So a documentation
// site whose every folder runs the same scripts proves them once. A proved
// kind knows the code its pages ran when read both ways (runsCode, up to
// kMostCodes): a page of it that runs other code (a search page among
// articles) is read both ways. The rule counts, it knows no time.
class RenderProof {
public:
    struct Settings {
        int pagesToProve = 60;
        int checkEvery = 50;
        int differencesToGiveUp = 3;
    };

    explicit RenderProof(Settings settings);
    ~RenderProof();

    // How the page of address is read now: Browser, Http, Both, or Proof
    // for a page of a kind not proved; a page that is no http(s) address
    // goes to the browser.
    Reading route(const std::string& address);
    // What route() would say, without counting the page: Http or Proof,
    // even where route() gives it both ways as a check.
    Reading peek(const std::string& address) const;
    // How a page routed Proof or Http whose plain reading shows what it
    // runs (its fingerprint and code) is read: routed Proof, Http or Both
    // when that is proved on its site, else Proof; routed Http, Both when
    // its kind never ran that code.
    Reading routeRuns(const std::string& address, Reading routed, const std::string& fingerprint,
                      const std::string& code);
    // What reading the page both ways showed, in line order: what differed
    // in words, whether its HTML could run nothing, and what it runs.
    void learn(const std::string& address, ReadingsCompared compared, const std::string& what = {},
               bool runsNothing = false, const std::string& fingerprint = {}, const std::string& code = {});
    // Told of each learn() as it comes (processes that share a run pass it on).
    using Learned = std::function<void(const std::string& address, ReadingsCompared compared, bool runsNothing,
                                       const std::string& fingerprint, const std::string& code)>;
    void setLearned(Learned learned) { learned_ = std::move(learned); }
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
        // A page of the kind whose HTML can run nothing differed: its pages
        // are no longer read over HTTP for that alone.
        bool runsNothingDiffered = false;
        std::int64_t routed = 0; // pages routed to prove it, for checks
        std::map<std::string, Part> parts;
        std::set<std::string> codes; // ran by its pages read both ways, equal
    };
    struct Place {
        std::string site;
        std::string kind;
        std::string part;
    };
    // What a site's pages run, proved as a kind is.
    struct Runs {
        bool proved = false;
        int streak = 0;
        std::int64_t since = 0;
    };
    // Fingerprints a site remembers, at the most: past it, those not proved
    // are forgotten (a forum whose every page runs a script of its own).
    static constexpr std::size_t kMostRuns = 1000;
    static constexpr std::size_t kMostCodes = 64;
    // Paths a careful kind remembers as seen equal, at the most: past it
    // they are forgotten and read both ways again when they come.
    static constexpr std::size_t kMostParts = 50000;

    std::optional<Place> placeOf(const std::string& address) const;

    Settings settings_;
    std::unique_ptr<RegistrableDomain> domains_;
    // By site, then by kind.
    std::map<std::string, std::map<std::string, Kind>> sites_;
    // By site, then by fingerprint.
    std::map<std::string, std::map<std::string, Runs>> runs_;
    std::int64_t differences_ = 0;
    Learned learned_;
};

// The kind of page an address's path and query name, as groups of a site
// tell pages apart: "/thread/*.html?page&sort"; with whole, the whole path:
// "/thread/#.html?page&sort".
std::string addressShape(const std::string& pathAndQuery, bool whole = false);

} // namespace lt
