#pragma once
#include "net/CookieFile.h"
#include "fetch/FetchRequest.h"
#include "fetch/FetchResponse.h"
#include "fetch/FetchSettings.h"
#include "parallel/PageLoadPool.h"
#include "parallel/ParallelSettings.h"
#include "search/engine/PageLinks.h"
#include "parallel/engine/SubresourceFilter.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <functional>
#include <memory>
#include <vector>

class QWebEnginePage;

namespace lt {

class EngineProfile;
class HttpFetcher;
class PageSlot;
class PlainReader;

// Pages that load side by side, one line at a time each, on the engine or
// over plain HTTP (PlainReader, made when a line first asks for it). On the
// engine:
// every slot a page in a browser context of its own, made like model (its
// User-Agent, headers, certificates, proxy logins) and new for every line,
// so that no page's open requests hold a connection another page needs,
// nothing a page keeps reaches another, and with a renderer of its own, so
// that no page's script or crash stops another. The rules are
// PageLoadPool's, on this pool's clock; the renderers' memory is read every
// ParallelSettings::kMemoryCheckMs, and a renderer that holds more than a
// page may is ended.
class PagePool : public QObject, public PageSlots, private SlotEngine, private PoolClock {
    Q_OBJECT
public:
    // outOfMemory: whether the engine said that the scripts of a renderer
    // (by its process id) ran out of memory; may be empty.
    // model: the profile the slots' browser contexts are made like, asked
    // for only when the engine is needed (not with --render never).
    PagePool(std::function<EngineProfile&()> model, const ParallelSettings& settings, SnapshotOptions snapshot,
             FetchSettings fetch, std::function<bool(qint64)> outOfMemory = {}, QObject* parent = nullptr);
    ~PagePool() override;

    // Puts the cookies into every slot's browser context (and brings up
    // their network); done once all have them, with those one refused.
    void prepare(const std::vector<Cookie>& cookies, std::function<void(std::vector<Cookie> untaken)> done);

    int slotCount() const override { return core_.slotCount(); }
    int browserSlots() const override { return core_.browserSlots(); }
    void load(int slot, const std::string& address, Reading reading = Reading::Browser) override
    {
        core_.load(slot, address, reading);
    }
    void setDoneHandler(DoneHandler handler) override { core_.setDoneHandler(std::move(handler)); }
    void stopping() override { core_.stopping(); }
    // Called once when the engine can start no page any more (its
    // processes have ended); signal: the one that ended its renderers, when
    // they told (else 0).
    void setEngineLostHandler(std::function<void(int signal)> handler);

    // Where a slot stands, in words.
    std::string stateOf(int slot) const { return core_.stateOf(slot); }
    // Judges each redirect of a page, and the address of each page the
    // browser loads, before it is asked for (--robots).
    void setRedirectCheck(RedirectCheck check);
    void setRunsRoute(const PageLoad::RunsRoute& route) { core_.setRunsRoute(route); }

    // What the run has learnt of the addresses its pages ask for data.
    AddressKnowledge& knowledge() { return core_.knowledge(); }

    // The slots' pages as they are now.
    std::vector<QWebEnginePage*> pages() const;

    // A request of the run's own (a robots.txt, a sitemap) on the run's one
    // fetcher, sent in its site's turn (PageLoadPool::awaitTurn), as the
    // pages' plain readings are; done is called once, later, on this
    // object's thread.
    void request(FetchRequest request, std::function<void(FetchResponse)> done);

private:
    void act(int slot, const SlotAction& action) override;
    Ms now() const override { return clock_.elapsed(); }
    void wakeAt(std::optional<Ms> at) override;
    void checkMemory();

    void fetch(int slot, const SlotAction& action);
    // Made on first use: a run that reads nothing over HTTP starts no
    // fetcher thread.
    HttpFetcher& fetcher();

    const SnapshotOptions snapshot_;
    const FetchSettings fetchSettings_;
    QElapsedTimer clock_;
    QTimer alarm_;
    QTimer memoryCheck_;
    SubresourceFilter filter_;
    RedirectCheck redirectCheck_;
    PageLoadPool core_;
    std::vector<std::unique_ptr<PageSlot>> slots_;
    // Every request over plain HTTP of the run, so a server has one budget
    // of connections; shut down first, so that nothing it fetches reaches
    // the pool after.
    std::unique_ptr<HttpFetcher> fetcher_;
    std::unique_ptr<PlainReader> plain_;
};

} // namespace lt
