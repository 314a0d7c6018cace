#pragma once
#include "parallel/LoadFailure.h"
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
struct FetchResponse;

// Reads a page over plain HTTP as the browser reading would read it: the
// fetcher brings its HTML (the run's user agent, headers, --cookies, proxy,
// certificates, redirects), readDocumentLinks reads its links as the engine
// does, and both the location and the links are given in the form a
// browser's address bar shows (addressBarForm), as the engine's snapshot
// gives them. What only a browser reads (not HTML, a refresh, an encoding
// the engine would guess, frames with --deep) is said so; an error status
// keeps its page, its links read. Answers come on this object's thread.
class PlainReader : public QObject {
    Q_OBJECT
public:
    // fetcher: the run's, which outlives this reader's readings (it is shut
    // down before this goes).
    PlainReader(HttpFetcher& fetcher, int maxRedirects, SnapshotOptions snapshot, QObject* parent = nullptr);
    ~PlainReader() override;

    using Answer = std::function<void(FetchAnswer)>;
    // Starts the reading; answer is called once, later, never from inside.
    // Returns its id for cancel().
    std::uint64_t read(const std::string& address, std::int64_t timeoutMs, Answer answer);
    void cancel(std::uint64_t id);
    // Judges each redirect before it is followed (--robots); a failure ends
    // the reading with it.
    void setRedirectCheck(RedirectCheck check) { check_ = std::move(check); }

private:
    struct Hops;
    void request(const std::shared_ptr<Hops>& hops, const std::string& url);
    void answered(const std::shared_ptr<Hops>& hops, FetchResponse response);

    const SnapshotOptions snapshot_;
    const int maxRedirects_;
    HttpFetcher& fetcher_;
    RedirectCheck check_;
    // A reading that follows its redirects itself: the fetch of its hop now.
    std::map<std::uint64_t, std::shared_ptr<Hops>> hops_;
};

} // namespace lt
