#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace lt {

// The links a page showed over its whole life, as readings of it come: the
// first reading as it came, repeats and all, then each link that a later
// reading shows for the first time, in that reading's order. A link that
// was removed again (a virtualized list's row scrolled out) stays.
class FirstSeenLinks {
public:
    // texts: one per link, or none when texts are not read.
    void start(std::vector<std::string> links, std::vector<std::string> texts);
    // How many links were new.
    std::size_t add(const std::vector<std::string>& links, const std::vector<std::string>& texts);

    const std::vector<std::string>& links() const { return links_; }
    std::vector<std::string> takeLinks() { return std::move(links_); }
    std::vector<std::string> takeTexts() { return std::move(texts_); }

private:
    std::vector<std::string> links_;
    std::vector<std::string> texts_;
    std::unordered_set<std::string> seen_;
    // Whether readings give texts; known from the first that has links.
    std::optional<bool> withTexts_;
};

} // namespace lt
