/*
 * Keeps a bounded memory of addresses and their kinds: a list ordered from the most lately met to
 * the least, plus an index from address to list position, so a lookup, a move to the front and
 * forgetting the oldest each take constant time. Every entry, loaded, heard or found, goes through
 * learn, which lets ServesData outweigh StaysOpen and collects this run's own findings for
 * takeNews. save writes the list oldest first so that load rebuilds the same order.
 */
#include "parallel/AddressKnowledge.h"

#include "base/Error.h"

#include <sstream>
#include <utility>

namespace lt {

namespace {

constexpr const char* kHeader = "linktrawl addresses 1";

} // namespace

std::optional<AddressKnowledge::Kind> AddressKnowledge::kindOf(const std::string& address) const
{
    const auto it = index_.find(address);
    if (it == index_.end())
        return std::nullopt;
    // kindOf is const yet reorders the mutable list; splice keeps iterators valid, so the index
    // stays right.
    entries_.splice(entries_.begin(), entries_, it->second);
    return it->second->kind;
}

void AddressKnowledge::learn(const Entry& entry, bool own)
{
    const auto it = index_.find(entry.address);
    if (it != index_.end()) {
        entries_.splice(entries_.begin(), entries_, it->second);
        // An answer in time is the stronger word.
        if (it->second->kind == entry.kind || it->second->kind == Kind::ServesData)
            return;
        // Only StaysOpen turning into ServesData gets here.
        it->second->kind = entry.kind;
    } else {
        entries_.push_front(entry);
        index_.emplace(entry.address, entries_.begin());
        // With a bound of 2 holding a and b, learning c forgets whichever of them was met least
        // lately.
        if (index_.size() > most_) {
            index_.erase(entries_.back().address);
            entries_.pop_back();
        }
    }
    // A known address with the same kind, or already ServesData, returned above and is no news;
    // news stops growing at the bound until taken.
    if (own && keepNews_ && news_.size() < most_)
        news_.push_back(entry);
}

std::vector<AddressKnowledge::Entry> AddressKnowledge::takeNews()
{
    return std::exchange(news_, {});
}

std::string AddressKnowledge::kindName(Kind kind)
{
    return kind == Kind::StaysOpen ? "stays-open" : "serves-data";
}

std::optional<AddressKnowledge::Kind> AddressKnowledge::kindNamed(const std::string& name)
{
    if (name == "stays-open")
        return Kind::StaysOpen;
    if (name == "serves-data")
        return Kind::ServesData;
    return std::nullopt;
}

std::string AddressKnowledge::save() const
{
    // The least lately met first, so that loading keeps the order.
    return std::string(kHeader) + "\n" + linesOf({entries_.rbegin(), entries_.rend()});
}

std::string AddressKnowledge::linesOf(const std::vector<Entry>& entries)
{
    std::string out;
    for (const Entry& e : entries)
        out += kindName(e.kind) + "\t" + e.address + "\n";
    return out;
}

void AddressKnowledge::load(const std::string& text)
{
    const std::size_t end = text.find('\n');
    // With no newline end is npos and the whole text is compared, so a bare heading loads nothing.
    if (text.compare(0, end, kHeader) != 0)
        throw Error("the addresses learnt cannot be read");
    learnLines(end == std::string::npos ? std::string() : text.substr(end + 1));
}

void AddressKnowledge::learnLines(const std::string& lines)
{
    std::istringstream in(lines);
    for (std::string line; std::getline(in, line);) {
        const std::size_t tab = line.find('\t');
        const std::optional<Kind> kind = tab == std::string::npos ? std::nullopt : kindNamed(line.substr(0, tab));
        // No tab, an unknown kind or an empty address stops the reading; lines before it stay
        // learnt.
        if (!kind || tab + 1 == line.size())
            throw Error("the addresses learnt cannot be read");
        // Not own, so what is heard or loaded is not sent out again as news.
        learn(Entry{line.substr(tab + 1), *kind}, false);
    }
}

} // namespace lt
