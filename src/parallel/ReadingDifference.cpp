/*
 * Puts into words the first way a browser reading and a plain reading of a page part. It checks
 * the final address, then a link only one side holds, then the links' order, then a link's text,
 * and stops at the first that differs. quoted() shortens long values so the report line stays
 * bounded.
 */
#include "parallel/ReadingDifference.h"

#include <algorithm>
#include <unordered_set>

namespace lt {

namespace {

// At most `longest` bytes of text, whole UTF-8 characters, "..." after a cut.
std::string quoted(const std::string& text, std::size_t longest = 120)
{
    if (text.size() <= longest)
        return text;
    std::size_t cut = longest;
    // Steps back over UTF-8 continuation bytes (10xxxxxx) so the cut lands before a lead byte:
    // with longest 120 and a three-byte character starting at 119, cut becomes 119 and the whole
    // character goes.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;
    return text.substr(0, cut) + "...";
}

// The first link of `of` that `other` lacks.
const std::string* firstMissing(const std::vector<std::string>& of, const std::vector<std::string>& other)
{
    // Membership is by set, so the order and repeats of `other` play no part here.
    const std::unordered_set<std::string> there(other.begin(), other.end());
    for (const std::string& link : of)
        if (!there.count(link))
            return &link;
    return nullptr;
}

} // namespace

std::string readingDifference(const ReadingOutput& browser, const ReadingOutput& plain)
{
    if (browser.location != plain.location)
        return "the final address (" + quoted(browser.location) + " in the browser, " + quoted(plain.location)
            + " over HTTP)";
    if (const std::string* link = firstMissing(browser.links, plain.links))
        return "a link: " + quoted(*link) + ", only in the browser's reading";
    if (const std::string* link = firstMissing(plain.links, browser.links))
        return "a link: " + quoted(*link) + ", only over HTTP";
    // Both directions found no missing link, so mismatch now looks for the first position where
    // the two orders part.
    const auto order = std::mismatch(browser.links.begin(), browser.links.end(), plain.links.begin(), plain.links.end());
    if (order.first != browser.links.end())
        return "the links' order (from " + quoted(*order.first) + " on)";
    // Texts are compared by position, up to the shorter list; when texts are not read, both
    // vectors are empty and nothing is compared.
    for (std::size_t i = 0; i < browser.texts.size() && i < plain.texts.size(); ++i)
        if (browser.texts[i] != plain.texts[i])
            return "the text of " + quoted(browser.links[i]) + " (\"" + quoted(browser.texts[i], 60)
                + "\" in the browser, \"" + quoted(plain.texts[i], 60) + "\" over HTTP)";
    return {};
}

} // namespace lt
