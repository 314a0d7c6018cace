#pragma once
#include "net/CookieFile.h"
#include "parallel/PageLoad.h"
#include "parallel/engine/RedirectGuard.h"
#include "search/engine/HarvestPage.h"
#include "search/engine/PageLinks.h"

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <vector>

class QWebEngineLoadingInfo;
class QWebEngineView;
class QWebEngineUrlRequestInterceptor;

namespace lt {

class EngineProfile;
class PageLoadPool;

// One slot of the pool on the engine: a page in a browser context of its
// own (its connections, cookies, storage, cache and renderer), new for
// every line, which does what the slot's load asks (SlotAction) and tells
// the pool what the page does. Nothing it is asked calls back at once:
// answers come from the engine.
class PageSlot : public QObject {
    Q_OBJECT
public:
    // outOfMemory: whether the engine said that the scripts of a renderer
    // (by its process id) ran out of memory; may be empty.
    // redirectCheck judges each document the page asks for (read at each).
    PageSlot(int index, EngineProfile& model, QWebEngineUrlRequestInterceptor& filter,
             const RedirectCheck& redirectCheck, SnapshotOptions snapshot, const ParallelSettings& settings,
             PageLoadPool& pool, std::function<bool(qint64)> outOfMemory, QObject* parent = nullptr);
    ~PageSlot() override;

    // Shows a blank document, the first of the page, and puts the cookies
    // into its browser context; done once both are there (or after
    // EngineProfile::kCookieTimeoutMs), with the cookies the context refused.
    // Every blank page after a line does the same in a new context.
    void prepare(const std::vector<Cookie>& cookies, std::function<void(std::vector<Cookie> untaken)> done);
    void act(const SlotAction& action);
    // Reads the memory of the page's renderer: true when it holds more than
    // a page may.
    bool overMemory();
    HarvestPage& page() const { return *page_; }
    // The signal that ended the page's last renderer, when the engine told
    // of one; 0 otherwise.
    int rendererSignal() const { return rendererSignal_; }
    EngineProfile& profile() const { return *profile_; }

private:
    // A browser context and page ready for a line: a blank document shown
    // and the cookies of --cookies in the context. Made while a line loads,
    // so that the next one need not wait for its renderer to start.
    struct Spare {
        struct State {
            bool ready = false;
            std::function<void()> then; // once ready
        };
        std::unique_ptr<EngineProfile> profile;
        HarvestPage* page = nullptr; // goes before its profile
        std::shared_ptr<State> state;
        ~Spare();
    };

    HarvestPage* newPage(EngineProfile& profile);
    void makePage();
    // Shows page_ in the view and follows what it does.
    void attachPage();
    void makeSpare();
    // The blank page, the cookies of --cookies in the context; done once
    // both are there.
    void startBlank(HarvestPage& page, EngineProfile& profile,
                    std::function<void(std::vector<Cookie> untaken)> done);
    // The spare context and page in place of the line's: nothing the line's
    // page kept (cookies, storage, cache) reaches the next. Says when the
    // new page is ready.
    std::shared_ptr<Spare::State> renewContext();
    // A new page in place of the one whose renderer ended (endOld: or is
    // to end now).
    void renewPage(bool endOld);
    void loadChanged(const QWebEngineLoadingInfo& info);
    void pollRetryAfter(std::uint64_t ticket, int triesLeft);
    void pollRound(std::uint64_t ticket, int triesLeft);
    void load(const QUrl& url);

    const int index_;
    RedirectGuard guard_;
    const SnapshotOptions snapshot_;
    const ParallelSettings& settings_;
    PageLoadPool& pool_;
    const std::function<bool(qint64)> outOfMemory_;
    EngineProfile& model_;
    std::vector<Cookie> cookies_;
    static constexpr int kOutOfMemoryWordMs = 50;
    std::unique_ptr<EngineProfile> profile_;
    std::unique_ptr<Spare> spare_;
    // With --scroll or --click: a viewport for the page, so that it lays out
    // and observes what is in view as a reader's window does.
    std::unique_ptr<QWebEngineView> view_;
    QPointer<HarvestPage> page_;
    // The blank page that leaves the line's page behind, until it shows.
    std::uint64_t blankTicket_ = 0;
    // A load of ours was started: its loadStarted is not the page's own.
    bool ownStart_ = false;
    qint64 rendererPid_ = 0;      // known after its end too
    int rendererSignal_ = 0;
};

} // namespace lt
