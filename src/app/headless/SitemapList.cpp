/*
 * Builds the list of addresses a --sitemap run reads and writes it to a file in the state folder.
 * start writes the list's own addresses first and turns each "robots" entry into robots.txt
 * addresses. askRobots fetches those one at a time and splices the sitemaps they name into roots_.
 * readNext then hands the roots to SitemapWalk and fetches each sitemap it asks for, while the
 * walk's callback appends page addresses to the file. finish commits the file on success and calls
 * done with its path or the failure.
 */
#include "app/headless/SitemapList.h"

#include "base/Error.h"
#include "base/Files.h"
#include "crawl/CrawlAddress.h"
#include "crawl/RobotsRules.h"
#include "text/LineReader.h"

#include <cstring>
#include <set>

namespace lt {

namespace {

// The bytes of a fetched document, read in pieces.
ByteSource bytesOf(const std::string& body)
{
    // The offset is shared, so copies of the returned function keep one position; once the body is
    // used up, each call returns 0.
    auto at = std::make_shared<std::size_t>(0);
    return [&body, at](char* buffer, std::size_t size) {
        const std::size_t n = std::min(size, body.size() - *at);
        std::memcpy(buffer, body.data() + *at, n);
        *at += n;
        return n;
    };
}

} // namespace

// The timeout is widened to 64 bits before multiplying, so a large --timeout does not overflow an
// int.
SitemapList::SitemapList(const HeadlessOptions& options, const std::string& folder, Fetch fetch, FetchRobots robots,
                         Say say)
    : options_(options), fetch_(std::move(fetch)), robots_(std::move(robots)), say_(std::move(say)),
      walk_(SitemapWalk::Limits{}, [this](const std::string& a) { append(a); },
            [this](const std::string& problem) {
                // Every problem the walk reports counts as an unread sitemap.
                ++unread_;
                say_(problem);
            }),
      timeoutMs_(std::int64_t{options.timeoutSeconds} * 1000)
{
    file_ = std::make_unique<AtomicFile>(absolutePath(folder + kFileName), WriteErrors::CannotCreate);
}

SitemapList::~SitemapList()
{
    *alive_ = false;
}

// Only the first write failure is kept and later addresses are dropped; readNext finishes with it
// before the next fetch.
void SitemapList::append(const std::string& address)
{
    // Called from inside the XML parser: a failure waits until it returns.
    if (writeFailure_)
        return;
    try {
        file_->write(address);
        file_->write("\n");
    } catch (...) {
        writeFailure_ = std::current_exception();
    }
}

void SitemapList::start(Done done)
{
    done_ = std::move(done);
    try {
        if (!options_.addresses.empty()) {
            // Addresses given on the command line take the place of the list file.
            own_ = options_.addresses;
        } else if (!options_.listFile.empty()) {
            LineReader reader(options_.listFile);
            while (!reader.atEof())
                own_.push_back(reader.readAddress());
        }
        for (const std::string& a : own_)
            append(a);
    } catch (...) {
        finish(std::current_exception());
        return;
    }
    // A site shared by several list addresses has its robots.txt read once.
    std::set<std::string> asked;
    for (const std::string& given : options_.sitemaps) {
        if (given != "robots") {
            roots_.push_back(given);
            continue;
        }
        // The sitemaps the robots.txt of each site of the list names.
        for (const std::string& a : own_) {
            // An address that does not parse as a crawl address yields no robots.txt and is
            // skipped.
            try {
                const std::string robots = RobotsCache::robotsAddress(crawlAddress(a));
                if (asked.insert(robots).second)
                    robotsToRead_.push_back(robots);
            } catch (const Error&) {
            }
        }
        // With sitemaps a, robots, b the roots become a, "", b; an answer naming s1 and s2 makes
        // them a, s1, s2, "", b.
        roots_.push_back({}); // where the robots.txt's sitemaps go in the order
    }
    askRobots();
}

void SitemapList::askRobots()
{
    if (robotsToRead_.empty()) {
        for (const std::string& root : roots_)
            if (!root.empty())
                walk_.add(root);
        // Roots are added only after every robots.txt answer, so the walk gets them in final
        // order, minus the empty placeholders.
        readNext();
        return;
    }
    const std::string robots = robotsToRead_.front();
    robotsToRead_.pop_front();
    robots_(robots, [this, alive = alive_, robots](RobotsAnswer answer) {
        // alive is captured by value, so an answer arriving after destruction sees false and
        // touches nothing.
        if (!*alive)
            return;
        if (answer.status && *answer.status >= 200 && *answer.status < 300) {
            const RobotsRules rules = RobotsRules::parse(answer.body, "linktrawl");
            // In place of the first "robots" among the roots.
            const auto at = std::find(roots_.begin(), roots_.end(), std::string());
            roots_.insert(at, rules.sitemaps().begin(), rules.sitemaps().end());
        } else {
            // A site without a robots.txt names no sitemap; one whose
            // robots.txt could not be had may name some.
            unread_ += !answer.status || *answer.status >= 500;
            say_("no sitemaps from " + robots + ": "
                 + (answer.status ? "HTTP " + std::to_string(*answer.status) : answer.failure));
        }
        // Each answer starts the next request, so robots.txt files are read one at a time in list
        // order.
        askRobots();
    });
}

void SitemapList::readNext()
{
    if (writeFailure_) {
        finish(writeFailure_);
        return;
    }
    const std::optional<std::string> address = walk_.next();
    if (!address) {
        finish(nullptr);
        return;
    }
    fetch_(FetchRequest{*address, timeoutMs_}, [this, alive = alive_](FetchResponse r) {
        if (!*alive)
            return;
        // A failed fetch or a non-2xx status is handed to the walk as a failure instead of being
        // read.
        if (r.failure || r.status < 200 || r.status >= 300)
            walk_.failed("cannot read it: " + (r.failure ? r.failure->words : "HTTP " + std::to_string(r.status)));
        else
            walk_.read(bytesOf(r.body));
        // The next fetch starts only from this answer, keeping sitemap reads one at a time.
        readNext();
    });
}

void SitemapList::finish(std::exception_ptr failure)
{
    if (!failure) {
        try {
            file_->commit();
        } catch (...) {
            failure = std::current_exception();
        }
    }
    // done_ is emptied before the call. The path passed is empty whenever there is a failure.
    Done done = std::move(done_);
    done(failure ? std::string() : file_->path(), failure);
}

} // namespace lt
