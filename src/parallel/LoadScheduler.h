#pragma once
#include "base/Ms.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace lt {

// Which waiting page load starts now. Every site (host name) is one
// SiteSlot, as a crawler's downloader slot is: how many of its pages load
// at once, the least time between two starts, and when the last one began.
// Loads start in the order they were taken, a load tried again keeping its
// place, each as soon as its site has room, its site's delay has passed and
// its own pause is over; a load held by its site never holds another
// site's. Knows no clock: the time is passed in.
class LoadScheduler {
public:
    struct Rules {
        int sitePages = 1; // pages of one site loading at once
        int delayMs = 0;   // least time between two starts on one site
    };

    explicit LoadScheduler(Rules rules) : rules_(rules) {}

    // slot's load waits. order: its place among the waiting loads (lower
    // first); site "": a load of no site (a file, a blank page), never held
    // by the site rules; notBefore: its pause ends then.
    void wait(int slot, const std::string& site, std::uint64_t order, Ms notBefore = 0);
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
    // Loads of site that count against it now.
    int loading(const std::string& site) const;

private:
    struct SiteSlot {
        int active = 0;
        std::optional<Ms> lastStart;
    };
    struct Waiting {
        int slot;
        std::string site;
        Ms notBefore;
    };
    // When the site lets a load start, at the earliest; nothing while it
    // is full.
    std::optional<Ms> siteOpensAt(const std::string& site) const;

    Rules rules_;
    std::map<std::uint64_t, Waiting> waiting_; // by order
    std::map<std::string, SiteSlot> sites_;
    std::map<int, std::string> started_; // slot -> its site, while it counts
};

} // namespace lt
