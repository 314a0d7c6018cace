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

constexpr const char* kHeader = "linktrawl-proof 2";
const char* const kStates[] = {"unproved", "proved", "browser"};

// Runs of digits as one "#".
std::string digitsMasked(std::string_view text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] >= '0' && text[i] <= '9') {
            out += '#';
            while (i + 1 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '9')
                ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

} // namespace

std::string addressShape(const std::string& pathAndQuery, bool whole)
{
    const std::size_t q = pathAndQuery.find('?');
    const std::string_view path = std::string_view(pathAndQuery).substr(0, q);
    std::string shape;
    if (whole) {
        shape = digitsMasked(path);
    } else {
        // The folder, and of the file name its ending alone.
        const std::size_t slash = path.rfind('/');
        const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
        const std::size_t dot = name.rfind('.');
        shape = digitsMasked(path.substr(0, slash + 1)) + (name.empty() ? "" : "*")
            + (dot == std::string_view::npos ? std::string() : std::string(name.substr(dot)));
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

std::optional<RenderProof::Place> RenderProof::placeOf(const std::string& address) const
{
    try {
        const CrawlAddress a = crawlAddress(address);
        const std::string pathAndQuery(a.pathAndQuery());
        return Place{domains_->siteOf(a.host), addressShape(pathAndQuery), addressShape(pathAndQuery, true)};
    } catch (const Error&) {
        return std::nullopt;
    }
}

RenderProof::Group* RenderProof::groupOf(const std::string& address, bool make)
{
    const std::optional<Place> place = placeOf(address);
    if (!place)
        return nullptr;
    auto site = sites_.find(place->site);
    if (site == sites_.end() && !make)
        return nullptr;
    std::map<std::string, Kind>& kinds = site == sites_.end() ? sites_[place->site] : site->second;
    auto kind = kinds.find(place->kind);
    if (kind == kinds.end() && !make)
        return nullptr;
    Kind& k = kind == kinds.end() ? kinds[place->kind] : kind->second;
    if (!k.split)
        return &k.whole;
    auto part = k.parts.find(place->part);
    if (part == k.parts.end() && !make)
        return nullptr;
    return part == k.parts.end() ? &k.parts[place->part] : &part->second;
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
    const std::optional<Place> place = placeOf(address);
    if (!place)
        return;
    Kind& kind = sites_[place->site][place->kind];
    if (compared == ReadingsCompared::Equal) {
        Group& g = kind.split ? kind.parts[place->part] : kind.whole;
        if (g.state == Group::State::Unproved && g.differences == 0 && ++g.streak >= settings_.pagesToProve) {
            g.state = Group::State::Proved;
            g.since = 0;
        }
        return;
    }
    ++differences_;
    if (!kind.split) {
        // Not all pages of this kind are alike: each path proves itself.
        kind.split = true;
        kind.parts.clear();
    }
    Group& g = kind.parts[place->part];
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
    for (const auto& [site, kinds] : sites_)
        for (const auto& [name, kind] : kinds) {
            if (!kind.split)
                n += kind.whole.state == Group::State::Proved;
            for (const auto& [part, g] : kind.parts)
                n += g.state == Group::State::Proved;
        }
    return n;
}

std::string RenderProof::save() const
{
    std::string out = std::string(kHeader) + "\n";
    const auto line = [&out](const std::string& site, const std::string& kind, const std::string& part,
                             const Group& g) {
        out += site + "\t" + kind + "\t" + part + "\t" + kStates[static_cast<int>(g.state)] + "\t"
            + std::to_string(g.streak) + "\t" + std::to_string(g.differences) + "\t" + std::to_string(g.since) + "\t"
            + g.reason + "\n";
    };
    for (const auto& [site, kinds] : sites_)
        for (const auto& [name, kind] : kinds) {
            if (!kind.split)
                line(site, name, "*", kind.whole);
            for (const auto& [part, g] : kind.parts)
                line(site, name, part, g);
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
        const auto state = f.size() >= 7 ? std::find(std::begin(kStates), std::end(kStates), f[3]) : std::end(kStates);
        if (state == std::end(kStates))
            throw Error("the proof of the plain reading cannot be read: " + row);
        Group g;
        g.state = static_cast<Group::State>(state - std::begin(kStates));
        try {
            g.streak = std::stoi(f[4]);
            g.differences = std::stoi(f[5]);
            g.since = std::stoll(f[6]);
        } catch (const std::exception&) {
            throw Error("the proof of the plain reading cannot be read: " + row);
        }
        g.reason = f.size() > 7 ? f[7] : std::string();
        Kind& kind = sites_[f[0]][f[1]];
        if (f[2] == "*") {
            kind.whole = g;
        } else {
            kind.split = true;
            kind.parts[f[2]] = g;
        }
    }
}

} // namespace lt
