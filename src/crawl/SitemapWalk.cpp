#include "crawl/SitemapWalk.h"

#include "base/Error.h"
#include "crawl/CrawlAddress.h"

#include <set>
#include <vector>

namespace lt {

namespace {

// The same sitemap under two spellings is one.
std::string sitemapKey(const std::string& address)
{
    try {
        return crawlAddress(address).key;
    } catch (const Error&) {
        return address;
    }
}

} // namespace

void SitemapWalk::walk(const std::string& root, const Report& address, const Report& problem)
{
    struct Doc {
        std::string address;
        int nesting;
    };
    // Depth first: a document's children go before its later siblings.
    std::vector<Doc> stack{{root, 0}};
    std::set<std::string> read;
    std::size_t addresses = 0;
    bool full = false, tooMany = false;
    while (!stack.empty() && !full) {
        const Doc doc = std::move(stack.back());
        stack.pop_back();
        if (!read.insert(sitemapKey(doc.address)).second) {
            problem("sitemap " + doc.address + " is listed again: not read twice");
            continue;
        }
        std::vector<Doc> children;
        try {
            SitemapReader::read(open_(doc.address), [&](std::string_view found, bool listed) {
                if (listed) {
                    if (read.size() + stack.size() + children.size() >= limits_.maxDocuments) {
                        if (!tooMany)
                            problem("more than " + std::to_string(limits_.maxDocuments)
                                + " sitemaps: " + std::string(found) + " and those after it not read");
                        tooMany = true;
                        return true;
                    }
                    if (doc.nesting >= limits_.maxNesting)
                        problem("sitemap " + std::string(found) + " nested more than "
                            + std::to_string(limits_.maxNesting) + " deep: not read");
                    else
                        children.push_back({std::string(found), doc.nesting + 1});
                    return true;
                }
                if (++addresses > limits_.maxAddresses) {
                    problem("more than " + std::to_string(limits_.maxAddresses)
                        + " addresses in the sitemaps: the rest not read");
                    full = true;
                    return false;
                }
                address(std::string(found));
                return true;
            });
        } catch (const Error& e) {
            problem("sitemap " + doc.address + ": " + e.what());
        }
        stack.insert(stack.end(), std::make_move_iterator(children.rbegin()), std::make_move_iterator(children.rend()));
    }
}

} // namespace lt
