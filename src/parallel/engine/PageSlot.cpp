#include "parallel/engine/PageSlot.h"

#include "base/Error.h"
#include "parallel/PageLoadPool.h"
#include "parallel/RendererMemory.h"
#include "search/engine/AddressForm.h"
#include "search/engine/EngineProfile.h"
#include "search/engine/HarvestPage.h"
#include "parallel/engine/PageRounds.h"
#include "parallel/engine/ReadinessProbe.h"
#include "search/engine/RendererEnd.h"
#include "parallel/engine/RetryAfterProbe.h"

#include <QTimer>
#include <QVariant>
#include <QWebEngineLoadingInfo>
#include <QWebEngineView>
#include <algorithm>
#include <ctime>
#include <functional>

namespace lt {

namespace {

const QUrl kBlank(QStringLiteral("about:blank"));

// The failure a load reports, if it is one the user hears of: a stopped or
// replaced load (net::ERR_ABORTED) is none.
std::optional<LoadFailure> failureOf(const QWebEngineLoadingInfo& info)
{
    if (info.status() != QWebEngineLoadingInfo::LoadFailedStatus)
        return std::nullopt;
    constexpr int kAborted = -3;
    switch (info.errorDomain()) {
    case QWebEngineLoadingInfo::NoErrorDomain:
        return std::nullopt;
    case QWebEngineLoadingInfo::HttpStatusCodeDomain:
        if (info.errorCode() < 400)
            return std::nullopt;
        return httpStatusFailure(info.errorCode());
    case QWebEngineLoadingInfo::CertificateErrorDomain:
        return certificateFailure(info.errorCode());
    case QWebEngineLoadingInfo::InternalErrorDomain:
        if (info.errorCode() == kAborted)
            return std::nullopt;
        [[fallthrough]];
    default:
        return networkFailure(info.errorCode(), info.errorString().toStdString());
    }
}

// What a reading's answer gives: Gone when its document went away before
// it answered, Unreadable with the error that reading the answer raised.
ReadResult readResultOf(const QVariant& answer, const std::function<ReadResult()>& read)
{
    ReadResult result;
    if (!answer.isValid()) {
        result.kind = ReadResult::Kind::Gone;
        return result;
    }
    try {
        return read();
    } catch (const Error& e) {
        result.kind = ReadResult::Kind::Unreadable;
        result.error = e.what();
        return result;
    }
}

} // namespace

PageSlot::PageSlot(int index, EngineProfile& model, QWebEngineUrlRequestInterceptor& filter,
                   const RedirectCheck& redirectCheck, SnapshotOptions snapshot, const ParallelSettings& settings,
                   PageLoadPool& pool, std::function<bool(qint64)> outOfMemory, QObject* parent)
    : QObject(parent), index_(index), guard_(filter, redirectCheck), snapshot_(snapshot), settings_(settings), pool_(pool),
      outOfMemory_(std::move(outOfMemory)), model_(model),
      profile_(model.privateCopy())
{
    if (settings_.extendsPages()) {
        view_ = std::make_unique<QWebEngineView>();
        view_->resize(ParallelSettings::kScrollViewWidth, ParallelSettings::kScrollViewHeight);
    }
    makePage();
}

PageSlot::Spare::~Spare()
{
    delete page;
}

PageSlot::~PageSlot()
{
    // Every page goes before its profile does, and its view before it.
    view_.reset();
    delete page_;
}

HarvestPage* PageSlot::newPage(EngineProfile& profile)
{
    auto* page = new HarvestPage(profile);
    page->setUrlRequestInterceptor(&guard_);
    installReadinessWatch(*page, snapshot_.deep);
    return page;
}

void PageSlot::makePage()
{
    page_ = newPage(*profile_);
    attachPage();
}

void PageSlot::attachPage()
{
    if (view_) {
        view_->setPage(page_);
        view_->show();
    }
    connect(page_, &QWebEnginePage::loadingChanged, this, &PageSlot::loadChanged);
    connect(page_, &QWebEnginePage::loadStarted, this, [this] {
        if (std::exchange(ownStart_, false) || blankTicket_ != 0)
            return;
        pool_.movedOn(index_);
    });
    connect(page_, &QWebEnginePage::loadFinished, this, [this](bool) {
        ownStart_ = false;
        if (blankTicket_ != 0)
            return;
        pool_.documentLoaded(index_);
        // The next line's context gets ready while this one settles.
        if (!spare_)
            makeSpare();
    });
    // Looks and readings asked of a renderer the page has left are never
    // answered.
    connect(page_, &QWebEnginePage::renderProcessPidChanged, this, [this] { pool_.documentChanged(index_); });
    connect(page_, &QWebEnginePage::renderProcessPidChanged, this, [this](qint64 pid) {
        if (pid > 0)
            rendererPid_ = pid;
    });
    connect(page_, &QWebEnginePage::renderProcessTerminated, this,
            [this](QWebEnginePage::RenderProcessTerminationStatus status, int exitCode) {
                const qint64 pid = rendererPid_;
                // A killed renderer's code is its wait status: the signal.
                if (status == QWebEnginePage::KilledTerminationStatus)
                    rendererSignal_ = exitCode & 0x7f;
                const bool crashed = status == QWebEnginePage::CrashedTerminationStatus;
                // The page's next renderer did not always get its scripts
                // of the page's own world again: a new page gets them all.
                renewPage(false);
                if (!crashed) {
                    pool_.rendererEnded(index_, RendererLoss::Ended);
                    return;
                }
                // V8 crashes a renderer whose scripts' heap is full, and
                // says so in the engine's output just before, which is
                // read on a thread of its own: given a moment to come.
                QPointer<PageSlot> self(this);
                QTimer::singleShot(kOutOfMemoryWordMs, this, [self, pid] {
                    if (!self)
                        return;
                    const bool outOfMemory = self->outOfMemory_ && self->outOfMemory_(pid);
                    self->pool_.rendererEnded(self->index_,
                                              outOfMemory ? RendererLoss::OverMemory : RendererLoss::Crashed);
                });
            });
}

void PageSlot::renewPage(bool endOld)
{
    HarvestPage* old = page_;
    old->disconnect(this);
    if (endOld)
        endRenderer(*old);
    old->deleteLater();
    blankTicket_ = 0;
    ownStart_ = false;
    rendererPid_ = 0;
    makePage();
}

void PageSlot::makeSpare()
{
    spare_ = std::make_unique<Spare>();
    spare_->profile = model_.privateCopy();
    spare_->page = newPage(*spare_->profile);
    spare_->state = std::make_shared<Spare::State>();
    startBlank(*spare_->page, *spare_->profile, [state = spare_->state](std::vector<Cookie>) {
        state->ready = true;
        if (state->then)
            std::exchange(state->then, nullptr)();
    });
}

std::shared_ptr<PageSlot::Spare::State> PageSlot::renewContext()
{
    if (!spare_)
        makeSpare();
    HarvestPage* old = page_;
    old->disconnect(this);
    // The old context goes once its page has: a profile outlives its pages.
    EngineProfile* oldProfile = profile_.release();
    connect(old, &QObject::destroyed, oldProfile, &QObject::deleteLater);
    old->deleteLater();
    profile_ = std::move(spare_->profile);
    page_ = std::exchange(spare_->page, nullptr);
    std::shared_ptr<Spare::State> state = spare_->state;
    spare_.reset();
    blankTicket_ = 0;
    ownStart_ = false;
    rendererPid_ = std::max<qint64>(page_->renderProcessPid(), 0);
    attachPage();
    return state;
}

void PageSlot::prepare(const std::vector<Cookie>& cookies, std::function<void(std::vector<Cookie>)> done)
{
    cookies_ = cookies;
    startBlank(*page_, *profile_, std::move(done));
}

void PageSlot::startBlank(HarvestPage& page, EngineProfile& profile, std::function<void(std::vector<Cookie>)> done)
{
    // One that expired during a long run is no longer the browser's to take.
    std::vector<Cookie> cookies;
    for (const Cookie& c : cookies_)
        if (c.expires == 0 || c.expires > std::time(nullptr))
            cookies.push_back(c);
    struct Preparing {
        bool shown = false;
        std::optional<std::vector<Cookie>> untaken;
        std::function<void(std::vector<Cookie>)> done;
        QMetaObject::Connection loaded;
        QTimer limit;
    };
    auto p = std::make_shared<Preparing>();
    p->done = std::move(done);
    const auto finish = [p] {
        if (!p->done || !(p->shown && p->untaken))
            return;
        QObject::disconnect(p->loaded);
        p->limit.stop();
        auto done = std::exchange(p->done, nullptr);
        done(std::move(*p->untaken));
        p->limit.disconnect();
    };
    p->loaded = connect(&page, &QWebEnginePage::loadFinished, this, [p, finish](bool) {
        p->shown = true;
        finish();
    });
    // A blank page that does not show holds nothing but the run's start.
    p->limit.setSingleShot(true);
    connect(&p->limit, &QTimer::timeout, this, [p, finish] {
        p->shown = true;
        if (!p->untaken)
            p->untaken.emplace();
        finish();
    });
    p->limit.start(EngineProfile::kCookieTimeoutMs + 1000);
    if (cookies.empty()) {
        p->untaken.emplace();
        page.load(kBlank);
        return;
    }
    profile.addCookies(
        cookies,
        [p, finish](std::vector<Cookie> untaken) {
            p->untaken = std::move(untaken);
            finish();
        },
        EngineProfile::kCookieTimeoutMs, &page);
}

void PageSlot::load(const QUrl& url)
{
    ownStart_ = true;
    guard_.forget();
    page_->load(url);
}

void PageSlot::loadChanged(const QWebEngineLoadingInfo& info)
{
    if (info.url() == kBlank)
        return;
    if (blankTicket_ != 0)
        return;
    if (std::optional<LoadFailure> failure = failureOf(info)) {
        // A document the guard refused fails as blocked by the client.
        constexpr int kBlockedByClient = -20;
        std::optional<LoadFailure> refusal = guard_.takeRefusal();
        pool_.loadFailed(index_, refusal && info.errorCode() == kBlockedByClient ? *refusal : *failure);
    }
}

void PageSlot::act(const SlotAction& action)
{
    QPointer<PageSlot> self(this);
    QPointer<HarvestPage> page(page_);
    const std::uint64_t ticket = action.ticket;
    switch (action.kind) {
    case SlotAction::Kind::Navigate:
        blankTicket_ = 0;
        markShownDocument(*page_);
        load(urlForAddress(action.address));
        // A page without a view counts as hidden, and its timers would be
        // held back to one a second; taken once the page has loaded.
        page_->setVisible(true);
        break;
    case SlotAction::Kind::Probe:
        requestProbe(*page_, snapshot_.deep, [self, page, ticket](const ProbeAnswer& answer) {
            if (self && page && self->page_ == page)
                self->pool_.probed(self->index_, ticket, answer);
        });
        break;
    case SlotAction::Kind::Advance:
        startRound(*page_, RoundOrder{settings_.scroll, settings_.clickSelectors, action.budgetMs,
                                      snapshot_.anchorTexts, snapshot_.deep});
        // Its budget, then a look a poll: the pool's own bound ends it sooner.
        pollRound(ticket, static_cast<int>(action.budgetMs / ParallelSettings::kRoundPollMs) + 200);
        break;
    case SlotAction::Kind::ReadSince:
        requestLinksSince(*page_, snapshot_, [self, page, ticket](const QVariant& answer) {
            if (!self || !page || self->page_ != page)
                return;
            self->pool_.readDone(self->index_, ticket, readResultOf(answer, [&] {
                                     return linksSinceFromAnswer(*page, answer, self->snapshot_);
                                 }));
        });
        break;
    case SlotAction::Kind::Read:
        requestSnapshot(*page_, snapshot_, [self, page, ticket](const QVariant& answer) {
            if (!self || !page || self->page_ != page)
                return;
            self->pool_.readDone(self->index_, ticket, readResultOf(answer, [&] {
                                     PageSnapshot s = page->snapshotOf(answer, self->snapshot_);
                                     ReadResult read;
                                     read.location = std::move(s.location);
                                     read.links = std::move(s.links);
                                     read.anchorTexts = std::move(s.anchorTexts);
                                     read.contentType = std::move(s.contentType);
                                     return read;
                                 }));
        });
        break;
    case SlotAction::Kind::Stop:
        page_->triggerAction(QWebEnginePage::Stop);
        break;
    case SlotAction::Kind::AskRetryAfter:
        askRetryAfter(*page_);
        pollRetryAfter(ticket, ParallelSettings::kRetryAfterWaitMs / ParallelSettings::kProbeMs);
        break;
    case SlotAction::Kind::ShowBlank:
        // Every line starts as if alone: with --cookies and nothing that an
        // earlier line's page left (cookies, storage, cache, history).
    {
        const std::shared_ptr<Spare::State> state = renewContext();
        blankTicket_ = ticket;
        // Told from the event loop, never from inside the page's signal
        // that readied it: its other receivers would take the next line's
        // load for begun, and loaded.
        auto shown = [self, ticket] {
            if (!self)
                return;
            QTimer::singleShot(0, self.data(), [self, ticket] {
                if (self && self->blankTicket_ == ticket)
                    self->pool_.blankShown(self->index_, std::exchange(self->blankTicket_, 0));
            });
        };
        if (state->ready)
            shown();
        else
            state->then = shown;
        break;
    }
    case SlotAction::Kind::EndRenderer:
        blankTicket_ = 0;
        if (!endRenderer(*page_)) {
            // No renderer to end: it is as good as ended.
            QTimer::singleShot(0, this, [self] {
                if (self)
                    self->pool_.rendererEnded(self->index_);
            });
        }
        break;
    case SlotAction::Kind::ReplacePage:
        // Its renderer never told of its end: a new page, whose first load
        // brings a new renderer.
        renewPage(true);
        break;
    }
}

bool PageSlot::overMemory()
{
    const qint64 pid = page_->renderProcessPid();
    if (pid <= 0)
        return false;
    rendererPid_ = pid;
    const std::int64_t held = residentBytes(static_cast<long>(pid));
    return held > std::int64_t{settings_.pageMemoryMiB} << 20;
}

void PageSlot::pollRetryAfter(std::uint64_t ticket, int triesLeft)
{
    QPointer<PageSlot> self(this);
    QPointer<HarvestPage> page(page_);
    readRetryAfter(*page_, [self, page, ticket, triesLeft](std::optional<std::string> value) {
        if (!self || !page || self->page_ != page)
            return;
        if (!value) {
            if (triesLeft > 0)
                QTimer::singleShot(ParallelSettings::kProbeMs, self, [self, ticket, triesLeft] {
                    if (self)
                        self->pollRetryAfter(ticket, triesLeft - 1);
                });
            return;
        }
        std::optional<std::int64_t> seconds;
        if (!value->empty())
            seconds = retryAfterSeconds(*value, std::time(nullptr));
        self->pool_.retryAfterRead(self->index_, ticket, seconds);
    });
}

} // namespace lt

namespace lt {

void PageSlot::pollRound(std::uint64_t ticket, int triesLeft)
{
    QPointer<PageSlot> self(this);
    QPointer<HarvestPage> page(page_);
    QTimer::singleShot(ParallelSettings::kRoundPollMs, this, [self, page, ticket, triesLeft] {
        if (!self || !page || self->page_ != page)
            return;
        lt::pollRound(*page, [self, page, ticket, triesLeft](std::optional<RoundMoves> moves) {
            if (!self || !page || self->page_ != page)
                return;
            if (moves)
                self->pool_.advanced(self->index_, ticket, *moves);
            else if (triesLeft > 0)
                self->pollRound(ticket, triesLeft - 1);
        });
    });
}

} // namespace lt
