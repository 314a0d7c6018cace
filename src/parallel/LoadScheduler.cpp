#include "parallel/LoadScheduler.h"

#include <algorithm>

namespace lt {

void LoadScheduler::wait(int slot, const std::string& site, std::uint64_t order, Ms notBefore)
{
    forget(slot);
    ended(slot);
    waiting_[order] = Waiting{slot, site, notBefore};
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

std::optional<Ms> LoadScheduler::siteOpensAt(const std::string& site) const
{
    const auto it = sites_.find(site);
    if (it == sites_.end())
        return Ms{0};
    if (it->second.active >= rules_.sitePages)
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
        bool go = w.notBefore <= now && pageFree(w.slot);
        if (go && !w.site.empty()) {
            const std::optional<Ms> opens = siteOpensAt(w.site);
            go = opens && *opens <= now;
        }
        if (!go) {
            ++it;
            continue;
        }
        if (!w.site.empty()) {
            SiteSlot& s = sites_[w.site];
            ++s.active;
            s.lastStart = now;
        }
        started_[w.slot] = w.site;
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
    if (!it->second.empty()) {
        SiteSlot& s = sites_[it->second];
        s.active = std::max(0, s.active - 1);
    }
    started_.erase(it);
}

std::optional<Ms> LoadScheduler::nextStart(Ms now) const
{
    std::optional<Ms> next;
    for (const auto& [order, w] : waiting_) {
        Ms at = w.notBefore;
        if (!w.site.empty()) {
            const std::optional<Ms> opens = siteOpensAt(w.site);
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
    return it == sites_.end() ? 0 : it->second.active;
}

} // namespace lt
