/*
 * Gathers a page's links over its readings: seen_ passes over links met before, and withTexts_
 * keeps texts one-to-one with links once known.
 */
#include "parallel/FirstSeenLinks.h"

namespace lt {

void FirstSeenLinks::start(std::vector<std::string> links, std::vector<std::string> texts)
{
    // A first reading without links leaves it unknown, for the first add that has links to settle.
    withTexts_.reset();
    if (!links.empty())
        withTexts_ = !texts.empty();
    links_ = std::move(links);
    texts_ = std::move(texts);
    if (withTexts_ && *withTexts_)
        texts_.resize(links_.size());
    seen_.clear();
    seen_.insert(links_.begin(), links_.end());
}

std::size_t FirstSeenLinks::add(const std::vector<std::string>& links, const std::vector<std::string>& texts)
{
    std::size_t added = 0;
    if (!withTexts_ && !links.empty())
        withTexts_ = !texts.empty();
    for (std::size_t i = 0; i < links.size(); ++i) {
        if (!seen_.insert(links[i]).second)
            continue;
        ++added;
        links_.push_back(links[i]);
        if (withTexts_ && *withTexts_)
            texts_.push_back(i < texts.size() ? texts[i] : std::string());
    }
    return added;
}

} // namespace lt
