/*
 * Reads one page over plain HTTP and turns it into the links the engine's snapshot would give.
 * read() keeps a Reading under a new id and requests its address. answered() checks each redirect
 * against the hop limit, the deadline and check_ before requesting it, and hands any other answer
 * to a parser thread, where answerOf reads it. The result comes back by a queued call to finish(),
 * which answers only readings still in readings_, so cancel() just drops the entry.
 */
#include "parallel/engine/PlainReader.h"

#include "base/Error.h"
#include "base/SteadyClock.h"
#include "base/WorkerThreads.h"
#include "fetch/HttpFetcher.h"
#include "html/ContentType.h"
#include "html/DocumentLinks.h"
#include "parallel/ParallelSearch.h"
#include "search/engine/AddressForm.h"

#include <QPointer>
#include <QUrl>
#include <ctime>

namespace lt {

namespace {

// Chromium keeps the fragment of the address asked for when a redirect's
// target has none: location.href carries it.
std::string withFragmentOf(const std::string& asked, const std::string& final)
{
    const std::size_t hash = asked.find('#');
    if (hash == std::string::npos || final.find('#') != std::string::npos)
        return final;
    return final + asked.substr(hash);
}

FetchAnswer failedWith(LoadFailure failure)
{
    FetchAnswer a;
    a.kind = FetchAnswer::Kind::Failed;
    a.failure = std::move(failure);
    return a;
}

// The answer's page read as the engine reads it: on a parser thread, by
// the deadline.
FetchAnswer answerOf(const std::string& asked, FetchResponse r, const SnapshotOptions& snapshot, Ms deadline)
{
    // A load that broke off (a body past its bound or never ended, broken
    // chunks, too many redirects) shows no page, whatever status came.
    if (r.failure && r.failure->kind != LoadFailure::Kind::HttpStatus)
        return failedWith(*r.failure);
    // Status 0 means no HTTP answer came, so the fetcher's detail becomes a network failure.
    if (r.status == 0)
        return failedWith(networkFailure(-2, r.detail));
    FetchAnswer a;
    // Only an HttpStatus failure gets here; it is kept beside the page, whose links are still
    // read.
    if (r.failure)
        a.failure = r.failure;
    a.status = r.status;
    a.contentType = ContentType::parse(r.contentType).mediaType;
    // Seconds are reckoned from the wall clock, as a Retry-After may give a date.
    if (!r.retryAfter.empty())
        a.retryAfter = retryAfterSeconds(r.retryAfter, std::time(nullptr));
    if (r.status == 204 || r.status == 205 || r.attachment) {
        // No document of its own, as the browser shows none.
        LoadFailure none = networkFailure(-2, "");
        none.words = kNoPageOfItsOwn;
        FetchAnswer f = failedWith(none);
        f.status = a.status;
        f.contentType = a.contentType;
        return f;
    }
    DocumentLinks read;
    try {
        // The asked fragment is put back first, so the location matches location.href; the stop
        // callback turns true once the deadline has passed.
        read = readDocumentLinks(HtmlAnswer{withFragmentOf(asked, r.finalUrl), r.contentType, std::move(r.body)},
                                 LinkReadOptions{snapshot.anchorTexts, snapshot.deep, kAnchorTextLength,
                                                 [deadline] { return steadyMs() > deadline; }});
    } catch (const Error& e) {
        // A reader Error is not a failure of the load: the browser is asked for, with the error's
        // text as the reason, and no links are given.
        a.kind = FetchAnswer::Kind::NeedsBrowser;
        a.whyBrowser = e.what();
        return a;
    }
    a.runs = read.runs;
    a.runsFingerprint = read.runsFingerprint;
    a.runsCode = read.runsCode;
    // A Refresh header sends the answer to the browser, but this document's own links are still
    // read below unless unread is set.
    if (!r.refresh.empty()) {
        a.runs = "a Refresh header";
        read.needsBrowser = "the page refreshes itself (Refresh header): its own links are read, not those of "
                            "where it goes";
    }
    if (read.needsBrowser) {
        a.kind = FetchAnswer::Kind::NeedsBrowser;
        a.whyBrowser = *read.needsBrowser;
    }
    if (read.unread)
        return a;
    a.pageRead = true;
    a.page.location = addressBarForm(std::move(read.location));
    a.page.links.reserve(read.links.size());
    for (std::string& link : read.links)
        a.page.links.push_back(addressBarForm(std::move(link)));
    a.page.anchorTexts = std::move(read.texts);
    return a;
}

} // namespace

// Shared by readings_ and each pending fetch callback, so a cancelled reading stays alive until
// its callback has run.
struct PlainReader::Reading {
    std::uint64_t id = 0;
    // The request of its hop now; 0 while it is parsed.
    std::uint64_t fetching = 0;
    std::string asked;
    Ms deadline = 0;
    int hops = 0;
    // The page's own cookies, from one hop to the next.
    std::vector<std::string> cookies;
    Answer answer;
};

PlainReader::PlainReader(HttpFetcher& fetcher, int maxRedirects, SnapshotOptions snapshot, QObject* parent)
    : QObject(parent), snapshot_(snapshot), maxRedirects_(maxRedirects), fetcher_(fetcher),
      parsers_(std::make_unique<WorkerThreads>(kParserThreads))
{
}

PlainReader::~PlainReader()
{
    // No parse runs once this returns, and none answers after.
    parsers_.reset();
}

std::uint64_t PlainReader::read(const std::string& address, Ms timeoutMs, Answer answer)
{
    auto reading = std::make_shared<Reading>();
    reading->id = ++lastId_;
    reading->asked = urlForAddress(address).toEncoded().toStdString();
    reading->deadline = steadyMs() + timeoutMs;
    reading->answer = std::move(answer);
    readings_[reading->id] = reading;
    request(reading, reading->asked);
    return reading->id;
}

void PlainReader::request(const std::shared_ptr<Reading>& reading, const std::string& url)
{
    // Each hop gets what is left of the one deadline, at least 1 ms: with 300 ms left the hop asks
    // for 300; past the deadline it asks for 1.
    FetchRequest r{url, std::max<Ms>(1, reading->deadline - steadyMs())};
    // With --robots each hop is judged before it is followed.
    r.stopAtRedirect = static_cast<bool>(check_);
    r.cookies = reading->cookies;
    reading->fetching = fetcher_.fetch(std::move(r), [this, reading](FetchResponse response) {
        answered(reading, std::move(response));
    });
}

void PlainReader::answered(const std::shared_ptr<Reading>& reading, FetchResponse response)
{
    reading->fetching = 0;
    if (!response.redirectTo.empty()) {
        std::optional<LoadFailure> refused;
        // Checked in this order: with maxRedirects_ 5, a redirect after five hops is refused as
        // too many even when the deadline has also passed.
        if (reading->hops >= maxRedirects_)
            refused = networkFailure(-310, "net::ERR_TOO_MANY_REDIRECTS");
        else if (steadyMs() >= reading->deadline)
            refused = networkFailure(-7, "net::ERR_TIMED_OUT");
        else
            refused = check_(response.redirectTo);
        if (!refused) {
            ++reading->hops;
            reading->cookies = std::move(response.cookies);
            request(reading, response.redirectTo);
            return;
        }
        finish(reading->id, failedWith(std::move(*refused)));
        return;
    }
    // Hops followed here are added to those the fetcher followed for the last request.
    response.redirects += reading->hops;
    parse(*reading, std::move(response));
}

void PlainReader::parse(const Reading& reading, FetchResponse response)
{
    QPointer<PlainReader> self(this);
    parsers_->run([self, id = reading.id, asked = reading.asked, deadline = reading.deadline, snapshot = snapshot_,
                   response = std::move(response)]() mutable {
        // --timeout bounds the reading from its request to its links.
        const auto late = [&] { return steadyMs() > deadline; };
        FetchAnswer answer =
            late() ? failedWith(networkFailure(-7, "")) : answerOf(asked, std::move(response), snapshot, deadline);
        // Checked again after reading: a parse that ends past the deadline becomes a timeout,
        // while a failure already found keeps its own reason.
        if (answer.kind != FetchAnswer::Kind::Failed && late())
            answer = failedWith(networkFailure(-7, ""));
        QMetaObject::invokeMethod(
            self.data(), [self, id, answer = std::move(answer)]() mutable { self->finish(id, std::move(answer)); },
            Qt::QueuedConnection);
    });
}

void PlainReader::finish(std::uint64_t id, FetchAnswer answer)
{
    const auto it = readings_.find(id);
    if (it == readings_.end())
        return; // cancelled
    // Erased before the answer runs, so a cancel() of this id from inside answer does nothing and
    // a second finish() for it is dropped.
    const std::shared_ptr<Reading> reading = it->second;
    readings_.erase(it);
    reading->answer(std::move(answer));
}

void PlainReader::cancel(std::uint64_t id)
{
    const auto it = readings_.find(id);
    if (it == readings_.end())
        return;
    // A reading being parsed has no request; its parse runs on and its finish() finds no entry.
    if (it->second->fetching)
        fetcher_.cancel(it->second->fetching);
    readings_.erase(it);
}

} // namespace lt
