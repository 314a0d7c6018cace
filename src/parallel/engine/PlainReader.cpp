#include "parallel/engine/PlainReader.h"

#include "base/Error.h"
#include "base/SteadyClock.h"
#include "fetch/HttpFetcher.h"
#include "html/DocumentLinks.h"
#include "search/engine/AddressForm.h"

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
    if (!r.retryAfter.empty())
        a.retryAfter = retryAfterSeconds(r.retryAfter, std::time(nullptr));
    if (r.status == 204 || r.status == 205)
        return a; // no document of its own: nothing is read, as the browser shows nothing
    if (r.bodyTooLarge)
        return needsBrowser("its page is larger than the plain reading takes");
    if (!r.refresh.empty())
        return needsBrowser("it refreshes itself");
    DocumentLinks read;
    try {
        read = readDocumentLinks(HtmlAnswer{withFragmentOf(asked, r.finalUrl), r.contentType, std::move(r.body)},
                                 LinkReadOptions{snapshot.anchorTexts, snapshot.deep});
    } catch (const Error& e) {
        return needsBrowser(e.what());
    }
    if (read.needsBrowser) {
        FetchAnswer b = needsBrowser(*read.needsBrowser);
        b.failure = a.failure;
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
    // The page's own cookies, from one hop to the next.
    std::vector<std::string> cookies;
    Answer answer;
};

PlainReader::PlainReader(HttpFetcher& fetcher, int maxRedirects, SnapshotOptions snapshot, QObject* parent)
    : QObject(parent), snapshot_(snapshot), maxRedirects_(maxRedirects), fetcher_(fetcher)
{
}

PlainReader::~PlainReader() = default;

std::uint64_t PlainReader::read(const std::string& address, std::int64_t timeoutMs, Answer answer)
{
    const std::string url = urlForAddress(address).toEncoded().toStdString();
    if (!check_) {
        return fetcher_.fetch(FetchRequest{url, timeoutMs},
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
    r.cookies = hops->cookies;
    hops->fetching = fetcher_.fetch(std::move(r), [this, hops](FetchResponse response) {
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
            hops->cookies = std::move(response.cookies);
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
        fetcher_.cancel(id);
        return;
    }
    fetcher_.cancel(it->second->fetching);
    hops_.erase(it);
}

} // namespace lt
