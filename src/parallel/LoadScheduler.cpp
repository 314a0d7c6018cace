/*
 * Decides when waiting slots start loading. waiting_, keyed by order, is scanned oldest first;
 * sites_ counts the pages and requests running on each site and when one last started; started_
 * remembers each running slot's site so that ended can give its counts back. A slot's load must
 * end through ended, which wait also calls, or its site stays counted as busy.
 */
#include "parallel/LoadScheduler.h"

#include <algorithm>

namespace lt {

void LoadScheduler::wait(int slot, const std::string& site, std::uint64_t order, Ms notBefore, bool beside)
{
    // A slot waits at most once, its earlier load ended first; a reused order replaces whatever
    // waited under it.
    forget(slot);
    ended(slot);
    waiting_[order] = Waiting{slot, site, notBefore, beside};
}

void LoadScheduler::forget(int slot)
{
    for (auto it = waiting_.begin(); it != waiting_.end(); ++it) {
        if (it->second.slot == slot) {
            waiting_.erase(it);
            return;
        }
    }
}

// Nothing means full until a load of the site ends. Loads beside a page count against siteRequests
// (0 for no bound) but not sitePages; with a delay, a last start at 1000 and delayMs 500 give
// 1500.
std::optional<Ms> LoadScheduler::siteOpensAt(const std::string& site, bool beside) const
{
    const auto it = sites_.find(site);
    if (it == sites_.end())
        return Ms{0};
    if ((!beside && it->second.pages >= rules_.sitePages)
        || (rules_.siteRequests > 0 && it->second.requests >= rules_.siteRequests))
        return std::nullopt;
    if (rules_.delayMs > 0 && it->second.lastStart)
        return *it->second.lastStart + rules_.delayMs;
    return Ms{0};
}

std::vector<int> LoadScheduler::startNow(Ms now, const std::function<bool(int)>& pageFree)
{
    std::vector<int> started;
    for (auto it = waiting_.begin(); it != waiting_.end();) {
        const Waiting& w = it->second;
        // A waiter that cannot go does not hold back later ones, and each start counts at once, so
        // a later waiter of the same site sees it.
        bool go = w.notBefore <= now && pageFree(w.slot);
        if (go && !w.site.empty()) {
            const std::optional<Ms> opens = siteOpensAt(w.site, w.beside);
            go = opens && *opens <= now;
        }
        if (!go) {
            ++it;
            continue;
        }
        if (!w.site.empty()) {
            SiteSlot& s = sites_[w.site];
            s.pages += w.beside ? 0 : 1;
            ++s.requests;
            s.lastStart = now;
        }
        started_[w.slot] = {w.site, w.beside};
        started.push_back(w.slot);
        it = waiting_.erase(it);
    }
    return started;
}

void LoadScheduler::ended(int slot)
{
    const auto it = started_.find(slot);
    if (it == started_.end())
        return;
    const auto& [site, beside] = it->second;
    if (!site.empty()) {
        SiteSlot& s = sites_[site];
        // Never below zero.
        s.pages = std::max(0, s.pages - (beside ? 0 : 1));
        s.requests = std::max(0, s.requests - 1);
    }
    started_.erase(it);
}

// The earliest time after now at which a waiter may go; waiters of full sites are left to the end
// of a load, and nothing means no time will come of itself.
std::optional<Ms> LoadScheduler::nextStart(Ms now) const
{
    std::optional<Ms> next;
    for (const auto& [order, w] : waiting_) {
        Ms at = w.notBefore;
        if (!w.site.empty()) {
            const std::optional<Ms> opens = siteOpensAt(w.site, w.beside);
            if (!opens)
                continue; // woken when a load of its site ends
            at = std::max(at, *opens);
        }
        if (at > now && (!next || at < *next))
            next = at;
    }
    return next;
}

bool LoadScheduler::isWaiting(int slot) const
{
    return std::any_of(waiting_.begin(), waiting_.end(), [slot](const auto& w) { return w.second.slot == slot; });
}

int LoadScheduler::loading(const std::string& site) const
{
    const auto it = sites_.find(site);
    return it == sites_.end() ? 0 : it->second.requests;
}

} // namespace lt
