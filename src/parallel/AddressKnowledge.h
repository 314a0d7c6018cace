#pragma once
#include <cstddef>
#include <list>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace lt {

// What a run has learnt of the addresses (scheme, host, port and path, no
// query) its pages' scripts ask for data: those whose requests stay open (a
// long poll, a tracker that never answers), which hold no page, and those
// that have answered in time, which serve data and are always waited for.
// An answer in time outweighs all else: an address that once served data is
// never taken for one that stays open. What is known is kept for later runs
// (save, load) and shared with other processes (learn, takeNews); past its
// bound, the address least lately met is forgotten.
class AddressKnowledge {
public:
    enum class Kind { StaysOpen, ServesData };
    struct Entry {
        std::string address;
        Kind kind = Kind::StaysOpen;
        bool operator==(const Entry&) const = default;
    };
    static constexpr std::size_t kMostAddresses = 20000;

    explicit AddressKnowledge(std::size_t most = kMostAddresses) : most_(most) {}

    // What is known of an address; the address counts as met.
    std::optional<Kind> kindOf(const std::string& address) const;
    bool staysOpen(const std::string& address) const { return kindOf(address) == Kind::StaysOpen; }
    bool servesData(const std::string& address) const { return kindOf(address) == Kind::ServesData; }

    // Learns an address's kind: own, as this run found it; otherwise as an
    // earlier run or another process told it.
    void learn(const Entry& entry, bool own = true);
    // From now on what this run learns itself is kept for takeNews(), which
    // hands it over in the order learnt (at most the bound's worth).
    void keepNews() { keepNews_ = true; }
    std::vector<Entry> takeNews();
    std::size_t size() const { return index_.size(); }

    // One address a line, for the state folder; load() adds what the text
    // holds and raises lt::Error on a text it cannot read.
    std::string save() const;
    void load(const std::string& text);
    // The same lines without the heading, as other processes are told them.
    static std::string linesOf(const std::vector<Entry>& entries);
    void learnLines(const std::string& lines);
    static std::string kindName(Kind kind);
    static std::optional<Kind> kindNamed(const std::string& name);

private:
    std::size_t most_;
    // The most lately met first.
    mutable std::list<Entry> entries_;
    std::unordered_map<std::string, std::list<Entry>::iterator> index_;
    bool keepNews_ = false;
    std::vector<Entry> news_;
};

} // namespace lt
