/*
 * Drives a depth-first walk over sitemaps, one fetch at a time. next() takes the next document
 * from the stack, or else the next root, and holds it in current_; the caller fetches it and then
 * calls read() or failed(). read() streams the document: page addresses go straight to the address
 * report, and the sitemaps it lists become children. Those children go on the stack after the
 * read, so they come before the document's later siblings. Repeats, failures and limits go to the
 * problem report, and full_ ends the walk.
 */
#include "crawl/SitemapWalk.h"

#include "base/Error.h"
#include "crawl/CrawlAddress.h"

namespace lt {

namespace {

// The same sitemap under two spellings is one.
std::string sitemapKey(const std::string& address)
{
    // An address crawlAddress rejects keeps its raw spelling as its key, so it is still read only
    // once.
    try {
        return crawlAddress(address).key;
    } catch (const Error&) {
        return address;
    }
}

} // namespace

std::optional<std::string> SitemapWalk::next()
{
    while (!full_) {
        if (stack_.empty()) {
            if (roots_.empty())
                break;
            stack_.push_back({roots_.front(), 0});
            roots_.pop_front();
        }
        Doc doc = std::move(stack_.back());
        stack_.pop_back();
        // Repeats are caught when a sitemap is taken, not when it is pushed, so one listed twice
        // can sit on the stack twice and only its first turn reads it. read_ also keeps the keys
        // of sitemaps whose fetch failed.
        if (!read_.insert(sitemapKey(doc.address)).second) {
            problem_("sitemap " + doc.address + " is listed again: not read twice");
            continue;
        }
        current_ = std::move(doc);
        return current_->address;
    }
    return std::nullopt;
}

void SitemapWalk::failed(const std::string& why)
{
    if (!current_)
        return;
    problem_("sitemap " + current_->address + ": " + why);
    current_.reset();
    if (++failures_ >= limits_.maxFailures) {
        problem_(std::to_string(failures_) + " sitemaps could not be had: no more are read");
        full_ = true;
    }
}

void SitemapWalk::read(const ByteSource& bytes)
{
    if (!current_)
        return;
    // The document is taken out before reading, so a second read() or failed() for the same fetch
    // does nothing.
    const Doc doc = std::move(*current_);
    current_.reset();
    std::vector<Doc> children;
    try {
        SitemapReader::read(bytes, [&](std::string_view found, bool listed) {
            if (listed) {
                // Counts sitemaps taken, waiting and just found; e.g. with maxDocuments 10000,
                // 9990 taken and 10 on the stack, each further one is dropped, reported once
                // through tooMany_. Returning true keeps the page addresses after it coming.
                if (read_.size() + stack_.size() + children.size() >= limits_.maxDocuments) {
                    if (!tooMany_)
                        problem_("more than " + std::to_string(limits_.maxDocuments) + " sitemaps: "
                                 + std::string(found) + " and those after it not read");
                    tooMany_ = true;
                    return true;
                }
                // Roots are at nesting 0; with maxNesting 3, a sitemap listed by a nesting-3 index
                // is reported and dropped.
                if (doc.nesting >= limits_.maxNesting)
                    problem_("sitemap " + std::string(found) + " nested more than "
                             + std::to_string(limits_.maxNesting) + " deep: not read");
                else
                    children.push_back({std::string(found), doc.nesting + 1});
                return true;
            }
            // The count runs over the whole walk; the address past the bound is not reported, and
            // false stops the reader.
            if (++addresses_ > limits_.maxAddresses) {
                problem_("more than " + std::to_string(limits_.maxAddresses)
                         + " addresses in the sitemaps: the rest not read");
                full_ = true;
                return false;
            }
            address_(std::string(found));
            return true;
        });
    } catch (const Error& e) {
        // Children found before the break are still pushed below.
        problem_("sitemap " + doc.address + ": " + e.what());
    }
    // Reversed so the first listed child is at the back and is popped next, keeping document
    // order.
    stack_.insert(stack_.end(), std::make_move_iterator(children.rbegin()), std::make_move_iterator(children.rend()));
}

} // namespace lt
