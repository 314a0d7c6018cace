#pragma once
#include "base/Ms.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace lt {

// Which waiting request to a site starts now: a slot's page load, or a
// request beside the pages' loads (a plain reading beside a page read both
// ways, a robots.txt, a sitemap). Every site (host name) is one SiteSlot, as
// a crawler's downloader slot is: how many of its pages load at once, how
// many of its requests of either kind go at once, the least time between
// two starts of any, and when the last one began. Requests start in the
// order they were taken, a load tried again keeping its place, each as soon
// as its site has room, its site's delay has passed and its own pause is
// over; a request held by its site never holds another site's. Knows no
// clock: the time is passed in.
class LoadScheduler {
public:
    struct Rules {
        int sitePages = 1; // pages of one site loading at once
        int delayMs = 0;   // least time between two starts on one site
        // Requests of either kind to one site at once; 0: only the pages
        // are bounded.
        int siteRequests = 0;
    };

    explicit LoadScheduler(Rules rules) : rules_(rules) {}

    // slot's load waits. order: its place among the waiting loads (lower
    // first); site "": a load of no site (a file, a blank page), never held
    // by the site rules; notBefore: its pause ends then; beside: a request
    // beside the pages' loads, which no page limit holds.
    void wait(int slot, const std::string& site, std::uint64_t order, Ms notBefore = 0, bool beside = false);
    // Takes a load out of the waiting ones, if it is there.
    void forget(int slot);
    // The loads that start now, in order, among those whose page is free
    // (pageFree); each counts against its site from now on.
    std::vector<int> startNow(Ms now, const std::function<bool(int slot)>& pageFree);
    // slot's load counts no more against its site: it ended, or pauses.
    void ended(int slot);
    // The earliest time a load waiting only for the clock may start.
    std::optional<Ms> nextStart(Ms now) const;

    bool isWaiting(int slot) const;
    // Requests to site of either kind that count against it now.
    int loading(const std::string& site) const;

private:
    struct SiteSlot {
        int pages = 0;
        int requests = 0;
        std::optional<Ms> lastStart;
    };
    struct Waiting {
        int slot;
        std::string site;
        Ms notBefore;
        bool beside;
    };
    // When the site lets a request start, at the earliest; nothing while
    // it is full.
    std::optional<Ms> siteOpensAt(const std::string& site, bool beside) const;

    Rules rules_;
    std::map<std::uint64_t, Waiting> waiting_; // by order
    std::map<std::string, SiteSlot> sites_;
    std::map<int, std::pair<std::string, bool>> started_; // slot -> its site and beside, while it counts
};

} // namespace lt
