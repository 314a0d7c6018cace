#pragma once
#include "base/Ms.h"
#include "load/LoadFailure.h"
#include "parallel/SlotAction.h"
#include "search/engine/PageLinks.h"

#include <QObject>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace lt {

class HttpFetcher;
class WorkerThreads;
struct FetchResponse;

// Reads a page over plain HTTP as the browser reading would read it: the
// fetcher brings its HTML (the run's user agent, headers, --cookies, proxy,
// certificates, redirects), readDocumentLinks reads its links as the engine
// does, and both the location and the links are given in the form a
// browser's address bar shows (addressBarForm), as the engine's snapshot
// gives them. What only a browser reads exactly (not HTML, a refresh, an
// encoding the engine would guess, frames with --deep) is said so, with
// what could be read of it all the same; an error status keeps its page,
// its links read; a load that broke off is a failure, whatever its status.
// Pages are parsed on threads of their own (kParserThreads), so that a page
// of megabytes holds neither this object's event loop nor the fetcher's
// thread, and within the reading's timeout, which runs from its request to
// its links. Answers come on this object's thread.
class PlainReader : public QObject {
    Q_OBJECT
public:
    // fetcher: the run's, which outlives this reader's readings (it is shut
    // down before this goes).
    PlainReader(HttpFetcher& fetcher, int maxRedirects, SnapshotOptions snapshot, QObject* parent = nullptr);
    ~PlainReader() override;

    // Pages parsed at once, at most: a third would wait its turn.
    static constexpr int kParserThreads = 2;

    using Answer = std::function<void(FetchAnswer)>;
    // Starts the reading; answer is called once, later, never from inside.
    // Returns its id for cancel().
    std::uint64_t read(const std::string& address, Ms timeoutMs, Answer answer);
    void cancel(std::uint64_t id);
    // Judges each redirect before it is followed (--robots); a failure ends
    // the reading with it.
    void setRedirectCheck(RedirectCheck check) { check_ = std::move(check); }

private:
    struct Reading;
    void request(const std::shared_ptr<Reading>& reading, const std::string& url);
    void answered(const std::shared_ptr<Reading>& reading, FetchResponse response);
    void parse(const Reading& reading, FetchResponse response);
    void finish(std::uint64_t id, FetchAnswer answer);

    const SnapshotOptions snapshot_;
    const int maxRedirects_;
    HttpFetcher& fetcher_;
    std::unique_ptr<WorkerThreads> parsers_;
    RedirectCheck check_;
    std::uint64_t lastId_ = 0;
    // Being fetched or parsed.
    std::map<std::uint64_t, std::shared_ptr<Reading>> readings_;
};

} // namespace lt
