/*
 * Runs one page load on a curl easy handle, with static callbacks gathering the body and header
 * lines through the Transfer pointer handed to curl as userdata. When a request of the redirect
 * chain ends, next either aims the same handle at the redirect target or calls finish. finish
 * copies curl's info and the gathered headers into the response and turns the code into a failure.
 * The flags tooLarge_, headersTooBig_ and cut_ are set by the callbacks and read by next and
 * finish.
 */
#include "fetch/Transfer.h"

#include "fetch/CurlFailure.h"
#include "fetch/CurlSetup.h"

#include <algorithm>

namespace lt {

Transfer::Transfer(std::uint64_t id, FetchRequest request, Done done, CURL* easy, const CurlSetup& setup, Ms now)
    : easy_(easy), setup_(setup), done_(std::move(done)), start_(now),
      chain_(now, request.timeoutMs, setup.settings().maxRedirects), stopAtRedirect_(request.stopAtRedirect),
      headBytes_(request.headBytes)
{
    response_.id = id;
    response_.url = std::move(request.url);
    // CURLINFO_PRIVATE later yields this Transfer from the bare handle, and the two data options
    // make it the callbacks' userdata.
    curl_easy_setopt(easy_, CURLOPT_PRIVATE, this);
    curl_easy_setopt(easy_, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(easy_, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(easy_, CURLOPT_ERRORBUFFER, error_);
    setup_.seedCookies(easy_, request.cookies);
    // A body read only so far may announce any length.
    curl_easy_setopt(easy_, CURLOPT_MAXFILESIZE_LARGE,
                     static_cast<curl_off_t>(headBytes_ > 0 ? 0 : setup.settings().maxBodyBytes));
    // route_ keeps the proxy route the handle was aimed through, for proxyHost and the proxy
    // refusal in finish; each hop re-aims it.
    route_ = &setup_.aim(easy_, response_.url, request.timeoutMs);
}

std::size_t Transfer::onBody(char* data, std::size_t, std::size_t n, void* userdata)
{
    auto* t = static_cast<Transfer*>(userdata);
    std::string& body = t->response_.body;
    // The room left is headBytes_ less the body so far, clamped at zero. With headBytes_ 1000, a
    // body of 900 and n 150, the room is 100: 100 bytes are appended, cut_ is set, and the short
    // return aborts curl with a write error that next treats as success.
    if (t->headBytes_ > 0 && n >= t->headBytes_ - std::min(t->headBytes_, body.size())) {
        body.append(data, std::min(n, t->headBytes_ - std::min(t->headBytes_, body.size())));
        t->cut_ = true;
        return 0; // curl ends the transfer; what came is the answer
    }
    const std::size_t bound = t->setup_.settings().maxBodyBytes;
    // The room is computed without unsigned wrap. With a bound of 100, a body of 90 and n 20, the
    // room is 10, so the body is too large.
    if (n > bound - std::min(bound, body.size())) {
        t->tooLarge_ = true;
        return 0; // curl ends the transfer
    }
    // Reserves once, from the announced length (-1 when unknown), capped at the bound so a huge
    // announcement reserves no more than could be kept.
    if (body.empty()) {
        curl_off_t length = -1;
        curl_easy_getinfo(t->easy_, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        if (length > 0)
            body.reserve(std::min(static_cast<std::size_t>(length), bound));
    }
    body.append(data, n);
    return n;
}

std::size_t Transfer::onHeader(char* data, std::size_t, std::size_t n, void* userdata)
{
    auto* t = static_cast<Transfer*>(userdata);
    // Every line of every response in the chain passes here, and bytes counts only the current
    // response's headers.
    t->headers_.line(std::string_view(data, n));
    if (t->headers_.bytes() > FetchSettings::kMostHeaderBytes) {
        t->headersTooBig_ = true;
        return 0; // curl ends the transfer
    }
    return n;
}

bool Transfer::next(CURLcode code, Ms now)
{
    long status = 0;
    char* location = nullptr;
    curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_getinfo(easy_, CURLINFO_REDIRECT_URL, &location);
    // The abort forced by the headBytes_ cut is not a failure: the prefix read is the answer.
    if (cut_)
        code = CURLE_OK;
    // A failure, a size flag or a response that names no redirect target ends the chain here.
    if (code != CURLE_OK || tooLarge_ || headersTooBig_ || !location
        || !RedirectChain::redirects(static_cast<int>(status))) {
        finish(code, now);
        return false;
    }
    // The chain's refusals are reported as curl codes, so curlFailure words them like curl's own
    // errors.
    switch (chain_.follow(location)) {
    case RedirectChain::Step::TooMany:
        finish(CURLE_TOO_MANY_REDIRECTS, now);
        return false;
    case RedirectChain::Step::UnsafeScheme:
        finish(CURLE_UNSUPPORTED_PROTOCOL, now);
        return false;
    case RedirectChain::Step::Follow:
        break;
    }
    if (stopAtRedirect_) {
        response_.redirectTo = location;
        finish(code, now);
        return false;
    }
    // chain_ was built with the start time and the request's timeout, so all hops share one budget
    // and zero means it is spent.
    if (chain_.leftMs(now) == 0) {
        finish(CURLE_OPERATION_TIMEDOUT, now);
        return false;
    }
    // The redirect's body is dropped, and the headBytes_ count starts afresh for the next
    // response.
    response_.body.clear();
    cut_ = false;
    route_ = &setup_.aim(easy_, location, chain_.leftMs(now));
    return true;
}

void Transfer::finish(CURLcode code, Ms now)
{
    FetchResponse& r = response_;
    char* url = nullptr;
    long status = 0;
    long tunnelStatus = 0;
    long osErrno = 0;
    curl_off_t connectUs = 0;
    curl_off_t pretransferUs = 0;
    curl_easy_getinfo(easy_, CURLINFO_EFFECTIVE_URL, &url);
    curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_getinfo(easy_, CURLINFO_HTTP_CONNECTCODE, &tunnelStatus);
    curl_easy_getinfo(easy_, CURLINFO_OS_ERRNO, &osErrno);
    curl_easy_getinfo(easy_, CURLINFO_CONNECT_TIME_T, &connectUs);
    curl_easy_getinfo(easy_, CURLINFO_PRETRANSFER_TIME_T, &pretransferUs);
    r.finalUrl = url ? url : r.url;
    r.status = static_cast<int>(status);
    r.redirects = chain_.count();
    r.contentType = headers_.contentType();
    r.refresh = headers_.refresh();
    r.retryAfter = headers_.retryAfter();
    r.attachment = headers_.attachment();
    r.setCookies = std::move(headers_.setCookies());
    // curl's whole cookie jar is copied line by line, and the list it returns must be freed by the
    // caller.
    if (stopAtRedirect_) {
        curl_slist* jar = nullptr;
        curl_easy_getinfo(easy_, CURLINFO_COOKIELIST, &jar);
        for (const curl_slist* line = jar; line; line = line->next)
            r.cookies.emplace_back(line->data);
        curl_slist_free_all(jar);
    }
    r.proxyHost = route_->host;
    r.tookMs = now - start_;
    // The body bound is enforced both here (tooLarge_) and by curl's own size check against an
    // announced length; both become the same failure.
    if (tooLarge_ || code == CURLE_FILESIZE_EXCEEDED) {
        code = CURLE_FILESIZE_EXCEEDED;
        r.bodyTooLarge = true;
    }
    // tunnelStatus is the CONNECT reply, 0 when no tunnel was made. A 407 there, or a final 407
    // without a tunnel, is the proxy refusing; whether a login was sent picks the kind.
    const bool proxied = !route_->proxy.empty();
    // A proxy's 407: to CONNECT, or to the request itself when no tunnel
    // was asked for.
    if (proxied && (tunnelStatus == 407 || (tunnelStatus == 0 && r.status == 407)))
        r.proxyRefusal = route_->login ? FetchResponse::ProxyRefusal::WrongLogin : FetchResponse::ProxyRefusal::NoLogin;
    if (code != CURLE_OK) {
        // The connected flag is true once curl logged a connect or pretransfer time, which
        // separates failures before and after reaching the server.
        CurlResult result{code, static_cast<int>(osErrno), connectUs > 0 || pretransferUs > 0, proxied,
                          static_cast<int>(tunnelStatus), error_, headersTooBig_};
        r.failure = curlFailure(result);
        if (r.bodyTooLarge)
            r.failure->words = sizeBoundWords(setup_.settings().maxBodyBytes);
        // On failure the partial body is discarded and its memory released.
        r.detail = error_[0] ? error_ : curl_easy_strerror(code);
        r.body.clear();
        r.body.shrink_to_fit();
    } else if (r.status >= 400) {
        r.failure = httpStatusFailure(r.status);
    }
}

} // namespace lt
