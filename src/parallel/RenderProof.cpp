/*
 * Keeps, per site, the counts that decide whether a page may be read over plain HTTP. placeOf()
 * splits an address into site, kind shape and whole-path shape. route() and routeRuns() read and
 * advance the check counters, and learn() feeds each both-ways comparison back into the kind, its
 * path and the fingerprint of what the page runs. sites_ and runs_ hold all of this; peek() only
 * reads them, while route() and routeRuns() may create an empty kind for an address. save() writes
 * kinds, codes, paths and fingerprints as tab-separated rows under a header, and load() replaces
 * both maps from such text.
 */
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

// load() refuses any text whose first line differs, so rows of another layout are never parsed.
constexpr const char* kHeader = "linktrawl-proof 3";

// Runs of digits as one "#".
std::string digitsMasked(std::string_view text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] >= '0' && text[i] <= '9') {
            // A run of digits of any length becomes one '#': "p12x345" gives "p#x#", so page
            // numbers and ids fall into one shape.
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
        // Only the last dot counts: "a.tar.gz" keeps ".gz".
        const std::size_t dot = name.rfind('.');
        shape = digitsMasked(path.substr(0, slash + 1)) + (name.empty() ? "" : "*")
            + (dot == std::string_view::npos ? std::string() : std::string(name.substr(dot)));
    }
    if (q == std::string::npos)
        return shape;
    std::vector<std::string> keys;
    std::istringstream query(pathAndQuery.substr(q + 1));
    // Only key names are kept, the text before '='; empty pairs from "&&" are skipped.
    for (std::string pair; std::getline(query, pair, '&');)
        if (!pair.empty())
            keys.push_back(pair.substr(0, pair.find('=')));
    // Sorting and dropping repeats makes "?b=1&a=2&a=3" and "?a=&b" one shape, "?a&b"; an empty
    // query still leaves a trailing '?', so "/x?" and "/x" differ.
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
    // An address that crawlAddress() rejects with lt::Error has no place: peek() sends it to the
    // browser and learn() does not record it.
    try {
        const CrawlAddress a = crawlAddress(address);
        const std::string pathAndQuery(a.pathAndQuery());
        return Place{domains_->siteOf(a.host), addressShape(pathAndQuery), addressShape(pathAndQuery, true)};
    } catch (const Error&) {
        return std::nullopt;
    }
}

Reading RenderProof::peek(const std::string& address) const
{
    const std::optional<Place> place = placeOf(address);
    if (!place)
        return Reading::Browser;
    // A site or kind not seen yet is not proved, so its page is routed to prove it.
    const auto site = sites_.find(place->site);
    if (site == sites_.end())
        return Reading::Proof;
    const auto found = site->second.find(place->kind);
    if (found == site->second.end())
        return Reading::Proof;
    const Kind& kind = found->second;
    const auto part = kind.parts.find(place->part);
    // Path verdicts come before the kind's: a path given to the browser, or one that ever
    // differed, overrides a proved kind.
    if (part != kind.parts.end() && part->second.browser)
        return Reading::Browser;
    if (part != kind.parts.end() && part->second.differences > 0)
        return Reading::Both;
    // A proved but careful kind still sends each path not yet seen equal to be proved. Once a page
    // that runs nothing differed, such pages are routed Both rather than Proof, so ReadingPolicy
    // cannot deliver them over HTTP alone.
    if (!kind.proved || (kind.careful && (part == kind.parts.end() || !part->second.equalSeen)))
        return kind.runsNothingDiffered ? Reading::Both : Reading::Proof;
    return Reading::Http;
}

Reading RenderProof::route(const std::string& address)
{
    const Reading reading = peek(address);
    if (reading != Reading::Http && reading != Reading::Proof)
        return reading;
    // One page in checkEvery is read both ways whatever its HTML.
    Kind& kind = sites_[placeOf(address)->site][placeOf(address)->kind];
    if (reading == Reading::Proof)
        return ++kind.routed % settings_.checkEvery == 0 ? Reading::Both : Reading::Proof;
    // since is zeroed each time the kind is proved, so the checks count again from each proof.
    return ++kind.since % settings_.checkEvery == 0 ? Reading::Both : Reading::Http;
}

Reading RenderProof::routeRuns(const std::string& address, Reading routed, const std::string& fingerprint,
                               const std::string& code)
{
    const std::optional<Place> place = placeOf(address);
    if (!place || fingerprint.empty())
        return routed;
    // A page routed Http is read both ways when its code is not among those its kind ran with
    // equal outputs.
    if (routed == Reading::Http) {
        const Kind& kind = sites_[place->site][place->kind];
        return kind.codes.count(code) ? Reading::Http : Reading::Both;
    }
    const auto site = runs_.find(place->site);
    if (site == runs_.end())
        return Reading::Proof;
    const auto runs = site->second.find(fingerprint);
    if (runs == site->second.end() || !runs->second.proved)
        return Reading::Proof;
    // A proved fingerprint keeps its own check counter, apart from the kind's.
    return ++runs->second.since % settings_.checkEvery == 0 ? Reading::Both : Reading::Http;
}

void RenderProof::learn(const std::string& address, ReadingsCompared compared, const std::string& what,
                        bool runsNothing, const std::string& fingerprint, const std::string& code)
{
    // The listener hears every learn(), even for addresses that have no place.
    if (learned_)
        learned_(address, compared, runsNothing, fingerprint, code);
    const std::optional<Place> place = placeOf(address);
    if (!place)
        return;
    Kind& kind = sites_[place->site][place->kind];
    // Codes come only from equal comparisons and stop growing at kMostCodes, so a code first seen
    // after that is never added.
    if (compared == ReadingsCompared::Equal && !code.empty() && kind.codes.size() < kMostCodes)
        kind.codes.insert(code);
    if (!fingerprint.empty()) {
        auto& site = runs_[place->site];
        // When a site is full and the fingerprint is new, every unproved fingerprint is dropped;
        // proved ones stay, so the map can still grow past kMostRuns.
        if (site.size() >= kMostRuns && !site.count(fingerprint))
            std::erase_if(site, [](const auto& r) { return !r.second.proved; });
        Runs& runs = site[fingerprint];
        if (compared != ReadingsCompared::Equal)
            runs = Runs{};
        else if (!runs.proved && ++runs.streak >= settings_.pagesToProve)
            runs = Runs{true, runs.streak, 0};
    }
    if (compared == ReadingsCompared::Equal) {
        // Once the kind is proved, short-circuiting stops the streak from growing; it keeps the
        // value it reached.
        if (!kind.proved && ++kind.streak >= settings_.pagesToProve) {
            kind.proved = true;
            kind.since = 0;
        }
        if (kind.careful) {
            if (kind.parts.size() >= kMostParts)
                std::erase_if(kind.parts, [](const auto& p) { return p.second.differences == 0; });
            Part& part = kind.parts[place->part];
            part.equalSeen = part.differences == 0;
        }
        return;
    }
    // Differ and Unstable both reach here: the kind loses its proof, its streak restarts at zero,
    // and it turns careful, which nothing here sets back.
    ++differences_;
    kind.careful = true;
    kind.runsNothingDiffered = kind.runsNothingDiffered || runsNothing;
    kind.proved = false;
    kind.streak = 0;
    Part& part = kind.parts[place->part];
    ++part.differences;
    part.equalSeen = false;
    const std::string last = what.empty() ? std::string() : " (the last in " + what + ")";
    // An unstable page sends its path to the browser at once; an ordinary difference does so only
    // at differencesToGiveUp, the third with the default 3.
    if (compared == ReadingsCompared::Unstable) {
        part.browser = true;
        part.reason = "its pages differ between two readings over HTTP" + last;
    } else if (part.differences >= settings_.differencesToGiveUp) {
        part.browser = true;
        part.reason = "read both ways, " + std::to_string(part.differences) + " of its pages differed" + last;
    }
}

std::string RenderProof::browserReason(const std::string& address) const
{
    const std::optional<Place> place = placeOf(address);
    if (!place)
        return {};
    const auto site = sites_.find(place->site);
    if (site == sites_.end())
        return {};
    const auto kind = site->second.find(place->kind);
    if (kind == site->second.end())
        return {};
    const auto part = kind->second.parts.find(place->part);
    return part != kind->second.parts.end() && part->second.browser ? part->second.reason : std::string();
}

// Proved kinds and proved fingerprints are counted together, so one site may add several.
int RenderProof::provedGroups() const
{
    int n = 0;
    for (const auto& [site, kinds] : sites_)
        for (const auto& [name, kind] : kinds)
            n += kind.proved;
    for (const auto& [site, fingerprints] : runs_)
        for (const auto& [fingerprint, runs] : fingerprints)
            n += runs.proved;
    return n;
}

std::string RenderProof::save() const
{
    std::string out = std::string(kHeader) + "\n";
    for (const auto& [site, kinds] : sites_)
        for (const auto& [name, kind] : kinds) {
            // The eighth field is written only when runsNothingDiffered is set; routed is not
            // written, so proof checks count from zero after load().
            out += "kind\t" + site + "\t" + name + "\t" + (kind.proved ? "proved" : "unproved") + "\t"
                + std::to_string(kind.streak) + "\t" + std::to_string(kind.since) + "\t"
                + (kind.careful ? "careful" : "trusting") + (kind.runsNothingDiffered ? "\tstatic-differed" : "")
                + "\n";
            for (const std::string& code : kind.codes)
                out += "code\t" + site + "\t" + name + "\t" + code + "\n";
            for (const auto& [path, part] : kind.parts)
                out += "path\t" + site + "\t" + name + "\t" + path + "\t" + std::to_string(part.differences) + "\t"
                    + (part.equalSeen ? "equal" : "-") + "\t" + (part.browser ? "browser" : "-") + "\t"
                    + part.reason + "\n";
        }
    for (const auto& [site, fingerprints] : runs_)
        for (const auto& [fingerprint, runs] : fingerprints)
            out += "runs\t" + site + "\t" + fingerprint + "\t" + (runs.proved ? "proved" : "unproved") + "\t"
                + std::to_string(runs.streak) + "\t" + std::to_string(runs.since) + "\n";
    return out;
}

void RenderProof::load(const std::string& text)
{
    std::istringstream in(text);
    std::string header;
    // A wrong or missing header throws before the maps are cleared, so the current proof is kept.
    if (!std::getline(in, header) || header != kHeader)
        throw Error("the proof of the plain reading cannot be read");
    sites_.clear();
    runs_.clear();
    for (std::string row; std::getline(in, row);) {
        std::vector<std::string> f;
        std::istringstream fields(row);
        for (std::string field; std::getline(fields, field, '\t');)
            f.push_back(field);
        try {
            // Code and path rows create their kind through operator[], so rows may come in any
            // order.
            if ((f.size() == 7 || (f.size() == 8 && f[7] == "static-differed")) && f[0] == "kind") {
                Kind& kind = sites_[f[1]][f[2]];
                kind.proved = f[3] == "proved";
                kind.streak = std::stoi(f[4]);
                kind.since = std::stoll(f[5]);
                kind.careful = f[6] == "careful";
                kind.runsNothingDiffered = f.size() == 8;
                continue;
            }
            if (f.size() == 4 && f[0] == "code") {
                sites_[f[1]][f[2]].codes.insert(f[3]);
                continue;
            }
            if (f.size() == 6 && f[0] == "runs") {
                runs_[f[1]][f[2]] = Runs{f[3] == "proved", std::stoi(f[4]), std::stoll(f[5])};
                continue;
            }
            if (f.size() >= 7 && f[0] == "path") {
                Part& part = sites_[f[1]][f[2]].parts[f[3]];
                part.differences = std::stoi(f[4]);
                part.equalSeen = f[5] == "equal";
                part.browser = f[6] == "browser";
                part.reason = f.size() > 7 ? f[7] : std::string();
                continue;
            }
        } catch (const std::exception&) {
        }
        // Any row that matches no form, an empty line included, ends the load with lt::Error; rows
        // read before it stay in the maps.
        throw Error("the proof of the plain reading cannot be read: " + row);
    }
}

} // namespace lt
