#include "parallel/engine/PlainReader.h"

#include "base/Error.h"
#include "base/SteadyClock.h"
#include "fetch/HttpFetcher.h"
#include "html/ContentType.h"
#include "html/DocumentLinks.h"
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

FetchAnswer needsBrowser(std::string why)
{
    FetchAnswer a;
    a.kind = FetchAnswer::Kind::NeedsBrowser;
    a.whyBrowser = std::move(why);
    return a;
}

FetchAnswer failedWith(LoadFailure failure)
{
    FetchAnswer a;
    a.kind = FetchAnswer::Kind::Failed;
    a.failure = std::move(failure);
    return a;
}

FetchAnswer answerOf(const std::string& asked, FetchResponse r, const SnapshotOptions& snapshot)
{
    FetchAnswer a;
    if (r.status == 0) {
        a.kind = FetchAnswer::Kind::Failed;
        a.failure = r.failure ? *r.failure : networkFailure(-2, r.detail);
        return a;
    }
    if (r.failure)
        a.failure = r.failure;
    a.status = r.status;
    a.contentType = ContentType::parse(r.contentType).mediaType;
    if (!r.retryAfter.empty())
        a.retryAfter = retryAfterSeconds(r.retryAfter, std::time(nullptr));
    if (r.status == 204 || r.status == 205)
        return a; // no document of its own: nothing is read, as the browser shows nothing
    // What only a browser reads, with what the answer told of it.
    const auto browser = [&a](std::string why) {
        FetchAnswer b = needsBrowser(std::move(why));
        b.failure = a.failure;
        b.status = a.status;
        b.contentType = a.contentType;
        return b;
    };
    if (r.bodyTooLarge)
        return browser("its page is larger than the plain reading takes");
    if (!r.refresh.empty())
        return browser("it refreshes itself");
    DocumentLinks read;
    try {
        read = readDocumentLinks(HtmlAnswer{withFragmentOf(asked, r.finalUrl), r.contentType, std::move(r.body)},
                                 LinkReadOptions{snapshot.anchorTexts, snapshot.deep});
    } catch (const Error& e) {
        return browser(e.what());
    }
    if (read.needsBrowser) {
        FetchAnswer b = browser(*read.needsBrowser);
        b.page.location = addressBarForm(read.location);
        return b;
    }
    a.page.location = addressBarForm(std::move(read.location));
    a.page.links.reserve(read.links.size());
    for (std::string& link : read.links)
        a.page.links.push_back(addressBarForm(std::move(link)));
    a.page.anchorTexts = std::move(read.texts);
    return a;
}

} // namespace

struct PlainReader::Hops {
    std::uint64_t id = 0; // the reading's, as read() gave it
    std::uint64_t fetching = 0;
    std::string asked;
    std::int64_t deadline = 0;
    int count = 0;
    Answer answer;
};

PlainReader::PlainReader(const FetchSettings& settings, SnapshotOptions snapshot, QObject* parent)
    : QObject(parent), snapshot_(snapshot), maxRedirects_(settings.maxRedirects)
{
    QPointer<PlainReader> self(this);
    fetcher_ = std::make_unique<HttpFetcher>(settings, [self](HttpFetcher::Task task) {
        // From the fetcher's thread to this object's.
        QMetaObject::invokeMethod(
            self.data(), [task = std::move(task)] { task(); }, Qt::QueuedConnection);
    });
}

PlainReader::~PlainReader()
{
    fetcher_->shutdown();
}

std::uint64_t PlainReader::read(const std::string& address, std::int64_t timeoutMs, Answer answer)
{
    const std::string url = urlForAddress(address).toEncoded().toStdString();
    if (!check_) {
        return fetcher_->fetch(FetchRequest{url, timeoutMs},
                               [this, url, answer = std::move(answer)](FetchResponse response) {
                                   answer(answerOf(url, std::move(response), snapshot_));
                               });
    }
    auto hops = std::make_shared<Hops>();
    hops->asked = url;
    hops->deadline = steadyMs() + timeoutMs;
    hops->answer = std::move(answer);
    request(hops, url);
    hops->id = hops->fetching;
    hops_[hops->id] = hops;
    return hops->id;
}

void PlainReader::request(const std::shared_ptr<Hops>& hops, const std::string& url)
{
    FetchRequest r{url, std::max<std::int64_t>(1, hops->deadline - steadyMs())};
    r.stopAtRedirect = true;
    hops->fetching = fetcher_->fetch(std::move(r), [this, hops](FetchResponse response) {
        answered(hops, std::move(response));
    });
}

void PlainReader::answered(const std::shared_ptr<Hops>& hops, FetchResponse response)
{
    if (!response.redirectTo.empty()) {
        std::optional<LoadFailure> refused;
        if (hops->count >= maxRedirects_)
            refused = networkFailure(-310, "net::ERR_TOO_MANY_REDIRECTS");
        else if (steadyMs() >= hops->deadline)
            refused = networkFailure(-7, "net::ERR_TIMED_OUT");
        else
            refused = check_(response.redirectTo);
        if (!refused) {
            ++hops->count;
            request(hops, response.redirectTo);
            return;
        }
        hops_.erase(hops->id);
        hops->answer(failedWith(std::move(*refused)));
        return;
    }
    hops_.erase(hops->id);
    response.redirects = hops->count;
    hops->answer(answerOf(hops->asked, std::move(response), snapshot_));
}

void PlainReader::cancel(std::uint64_t id)
{
    const auto it = hops_.find(id);
    if (it == hops_.end()) {
        fetcher_->cancel(id);
        return;
    }
    fetcher_->cancel(it->second->fetching);
    hops_.erase(it);
}

} // namespace lt
