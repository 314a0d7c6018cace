#include "parallel/RenderProof.h"

#include "base/Error.h"
#include "crawl/CrawlAddress.h"
#include "crawl/RegistrableDomain.h"

#include <algorithm>
#include <optional>
#include <sstream>
#include <vector>

namespace lt {

namespace {

constexpr const char* kHeader = "linktrawl-proof 1";
const char* const kStates[] = {"unproved", "proved", "browser"};

struct Place {
    std::string site;
    std::string shape;
};

std::optional<Place> placeOf(const std::string& address, const RegistrableDomain& domains)
{
    try {
        const CrawlAddress a = crawlAddress(address);
        return Place{domains.siteOf(a.host), addressShape(std::string(a.pathAndQuery()))};
    } catch (const Error&) {
        return std::nullopt;
    }
}

} // namespace

std::string addressShape(const std::string& pathAndQuery)
{
    const std::size_t q = pathAndQuery.find('?');
    std::string shape;
    const std::string path = pathAndQuery.substr(0, q);
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (path[i] >= '0' && path[i] <= '9') {
            shape += '#';
            while (i + 1 < path.size() && path[i + 1] >= '0' && path[i + 1] <= '9')
                ++i;
        } else {
            shape += path[i];
        }
    }
    if (q == std::string::npos)
        return shape;
    std::vector<std::string> keys;
    std::istringstream query(pathAndQuery.substr(q + 1));
    for (std::string pair; std::getline(query, pair, '&');)
        if (!pair.empty())
            keys.push_back(pair.substr(0, pair.find('=')));
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    shape += '?';
    for (std::size_t i = 0; i < keys.size(); ++i)
        shape += (i ? "&" : "") + keys[i];
    return shape;
}

RenderProof::RenderProof(Settings settings)
    : settings_(settings), domains_(std::make_unique<RegistrableDomain>())
{
}

RenderProof::~RenderProof() = default;

RenderProof::Group* RenderProof::groupOf(const std::string& address, bool make)
{
    const std::optional<Place> place = placeOf(address, *domains_);
    if (!place)
        return nullptr;
    auto site = sites_.find(place->site);
    if (site == sites_.end()) {
        if (!make)
            return nullptr;
        site = sites_.emplace(place->site, Site{}).first;
    }
    if (!site->second.split)
        return &site->second.whole;
    auto shape = site->second.shapes.find(place->shape);
    if (shape == site->second.shapes.end()) {
        if (!make)
            return nullptr;
        shape = site->second.shapes.emplace(place->shape, Group{}).first;
    }
    return &shape->second;
}

const RenderProof::Group* RenderProof::groupOf(const std::string& address) const
{
    return const_cast<RenderProof*>(this)->groupOf(address, false);
}

Reading RenderProof::route(const std::string& address)
{
    Group* g = groupOf(address, true);
    if (!g)
        return Reading::Browser;
    switch (g->state) {
    case Group::State::Unproved:
        return Reading::Both;
    case Group::State::Browser:
        return Reading::Browser;
    case Group::State::Proved:
        return ++g->since % settings_.checkEvery == 0 ? Reading::Both : Reading::Http;
    }
    return Reading::Browser;
}

void RenderProof::learn(const std::string& address, ReadingsCompared compared)
{
    const std::optional<Place> place = placeOf(address, *domains_);
    if (!place)
        return;
    Site& site = sites_[place->site];
    if (compared == ReadingsCompared::Equal) {
        Group& g = site.split ? site.shapes[place->shape] : site.whole;
        if (g.state == Group::State::Unproved && g.differences == 0 && ++g.streak >= settings_.pagesToProve) {
            g.state = Group::State::Proved;
            g.since = 0;
        }
        return;
    }
    ++differences_;
    if (!site.split) {
        // The site's pages are not all alike: each shape proves itself.
        site.split = true;
        site.shapes.clear();
    }
    Group& g = site.shapes[place->shape];
    ++g.differences;
    g.streak = 0;
    if (compared == ReadingsCompared::Unstable) {
        g.state = Group::State::Browser;
        g.reason = "its pages differ between two readings";
    } else if (g.differences >= settings_.differencesToGiveUp) {
        g.state = Group::State::Browser;
        g.reason = "scripts change the links of " + std::to_string(g.differences) + " of its pages";
    } else {
        g.state = Group::State::Unproved;
    }
}

std::string RenderProof::browserReason(const std::string& address) const
{
    const Group* g = groupOf(address);
    return g && g->state == Group::State::Browser ? g->reason : std::string();
}

int RenderProof::provedGroups() const
{
    int n = 0;
    for (const auto& [name, site] : sites_) {
        if (!site.split)
            n += site.whole.state == Group::State::Proved;
        for (const auto& [shape, g] : site.shapes)
            n += g.state == Group::State::Proved;
    }
    return n;
}

std::string RenderProof::save() const
{
    std::string out = std::string(kHeader) + "\n";
    const auto line = [&out](const std::string& site, const std::string& shape, const Group& g) {
        out += site + "\t" + shape + "\t" + kStates[static_cast<int>(g.state)] + "\t" + std::to_string(g.streak)
            + "\t" + std::to_string(g.differences) + "\t" + std::to_string(g.since) + "\t" + g.reason + "\n";
    };
    for (const auto& [name, site] : sites_) {
        if (!site.split)
            line(name, "*", site.whole);
        for (const auto& [shape, g] : site.shapes)
            line(name, shape, g);
    }
    return out;
}

void RenderProof::load(const std::string& text)
{
    std::istringstream in(text);
    std::string header;
    if (!std::getline(in, header) || header != kHeader)
        throw Error("the proof of the plain reading cannot be read");
    sites_.clear();
    for (std::string row; std::getline(in, row);) {
        std::vector<std::string> f;
        std::istringstream fields(row);
        for (std::string field; std::getline(fields, field, '\t');)
            f.push_back(field);
        if (f.size() < 6)
            throw Error("the proof of the plain reading cannot be read: " + row);
        const auto state = std::find(std::begin(kStates), std::end(kStates), f[2]);
        if (state == std::end(kStates))
            throw Error("the proof of the plain reading cannot be read: " + row);
        Group g;
        g.state = static_cast<Group::State>(state - std::begin(kStates));
        try {
            g.streak = std::stoi(f[3]);
            g.differences = std::stoi(f[4]);
            g.since = std::stoll(f[5]);
        } catch (const std::exception&) {
            throw Error("the proof of the plain reading cannot be read: " + row);
        }
        g.reason = f.size() > 6 ? f[6] : std::string();
        Site& site = sites_[f[0]];
        if (f[1] == "*") {
            site.whole = g;
        } else {
            site.split = true;
            site.shapes[f[1]] = g;
        }
    }
}

} // namespace lt
