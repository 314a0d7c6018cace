/*
 * Connects PageLoadPool's rules to the engine and to plain HTTP. core_ decides what each slot
 * does, calls act, now and wakeAt back on this object, and runs on the pool's single-shot alarm.
 * Engine slots are PageSlot objects built from the model profile at construction, unless rendering
 * is never used. Fetch actions go instead to a PlainReader over the one HttpFetcher, both made on
 * first use. Answers from either path return to core_ by slot and ticket, and a periodic check
 * reports slots whose renderer holds too much memory.
 */
#include "parallel/engine/PagePool.h"

#include "search/engine/EngineProfile.h"
#include "search/engine/HarvestPage.h"
#include "parallel/engine/PageSlot.h"
#include "parallel/engine/PlainReader.h"
#include "fetch/HttpFetcher.h"

#include <QPointer>
#include <algorithm>
#include <memory>

namespace lt {

// core_ is handed this object twice, once as the engine it acts through and once as its clock; the
// members it reads (clock_, filter_, redirectCheck_) are declared, and so built, before it.
PagePool::PagePool(std::function<EngineProfile&()> model, const ParallelSettings& settings, SnapshotOptions snapshot,
                   FetchSettings fetch, std::function<bool(qint64)> outOfMemory, QObject* parent)
    : QObject(parent), snapshot_(snapshot), fetchSettings_(std::move(fetch)), filter_(settings.images),
      core_(settings, *this, *this)
{
    clock_.start();
    alarm_.setSingleShot(true);
    // The pool's deadlines are least times, which a coarse timer may cut short.
    alarm_.setTimerType(Qt::PreciseTimer);
    // Each alarm hands control to core_; wakeAt is where the alarm is set again or stopped.
    connect(&alarm_, &QTimer::timeout, this, [this] { core_.tick(); });
    // A run that reads every page over HTTP starts no engine at all.
    if (settings.render == ParallelSettings::Render::Never)
        return;
    connect(&memoryCheck_, &QTimer::timeout, this, &PagePool::checkMemory);
    // model() is called once per slot here, so with Render::Never the profile is never asked for.
    for (int i = 0; i < settings.browserSlots(); ++i)
        slots_.push_back(
            std::make_unique<PageSlot>(i, model(), filter_, redirectCheck_, snapshot, core_.settings(), core_, outOfMemory));
    memoryCheck_.start(ParallelSettings::kMemoryCheckMs);
}

PagePool::~PagePool()
{
    if (fetcher_)
        fetcher_->shutdown();
}

HttpFetcher& PagePool::fetcher()
{
    if (!fetcher_) {
        QPointer<PagePool> self(this);
        fetcher_ = std::make_unique<HttpFetcher>(fetchSettings_, [self](HttpFetcher::Task task) {
            // From the fetcher's thread to this object's.
            QMetaObject::invokeMethod(
                self.data(), [task = std::move(task)] { task(); }, Qt::QueuedConnection);
        });
    }
    return *fetcher_;
}

void PagePool::request(FetchRequest request, std::function<void(FetchResponse)> done)
{
    // Copied first: the lambda below moves request away, and the order in which the two arguments
    // are built is not fixed.
    const std::string address = request.url;
    core_.awaitTurn(address, [this, request = std::move(request), done = std::move(done)](int turn) mutable {
        fetcher().fetch(std::move(request), [this, turn, done = std::move(done)](FetchResponse response) {
            // The site's turn ends before the caller hears the answer, so whatever done does next
            // can already be let through.
            core_.turnEnded(turn);
            done(std::move(response));
        });
    });
}

void PagePool::prepare(const std::vector<Cookie>& cookies, std::function<void(std::vector<Cookie>)> done)
{
    struct Waiting {
        std::size_t left;
        std::vector<Cookie> untaken;
        std::function<void(std::vector<Cookie>)> done;
    };
    // With no engine slots nothing is prepared: done is called at once with no refused cookies.
    if (slots_.empty()) {
        done({});
        return;
    }
    // One shared count for every slot's callback: with 3 slots, left goes 3, 2, 1, 0 and done runs
    // on the third answer, whatever their order.
    auto waiting = std::make_shared<Waiting>(Waiting{slots_.size(), {}, std::move(done)});
    for (const auto& s : slots_) {
        s->prepare(cookies, [waiting](std::vector<Cookie> untaken) {
            // The first non-empty refusal is kept; later slots' lists are dropped.
            if (waiting->untaken.empty())
                waiting->untaken = std::move(untaken);
            if (--waiting->left == 0)
                waiting->done(std::move(waiting->untaken));
        });
    }
}

void PagePool::setEngineLostHandler(std::function<void(int)> handler)
{
    core_.setEngineLostHandler([this, handler = std::move(handler)] {
        // The last slot whose renderer reported a signal gives it; 0 when none did.
        int signal = 0;
        for (const auto& s : slots_)
            if (s->rendererSignal())
                signal = s->rendererSignal();
        handler(signal);
    });
}

std::vector<QWebEnginePage*> PagePool::pages() const
{
    std::vector<QWebEnginePage*> out;
    for (const auto& s : slots_)
        out.push_back(&s->page());
    return out;
}

void PagePool::act(int slot, const SlotAction& action)
{
    if (action.kind == SlotAction::Kind::Fetch) {
        fetch(slot, action);
        return;
    }
    // With --render never no line asks the engine for anything.
    if (static_cast<std::size_t>(slot) < slots_.size())
        slots_[static_cast<std::size_t>(slot)]->act(action);
}

void PagePool::fetch(int slot, const SlotAction& action)
{
    if (!plain_) {
        plain_ = std::make_unique<PlainReader>(fetcher(), fetchSettings_.maxRedirects, snapshot_);
        plain_->setRedirectCheck(redirectCheck_);
    }
    // The ticket goes back with the answer so core_ can tell it from an older request of the same
    // slot.
    const std::uint64_t ticket = action.ticket;
    plain_->read(action.address, action.budgetMs,
                 [this, slot, ticket](FetchAnswer answer) { core_.fetched(slot, ticket, std::move(answer)); });
}

void PagePool::setRedirectCheck(RedirectCheck check)
{
    redirectCheck_ = std::move(check);
    // A reader made earlier holds its own copy of the check, which would otherwise go stale.
    if (plain_)
        plain_->setRedirectCheck(redirectCheck_);
}

void PagePool::wakeAt(std::optional<Ms> at)
{
    if (!at) {
        alarm_.stop();
        return;
    }
    // The delay counts from now on the pool's clock: a deadline 500 ms ahead gives 500, one
    // already past gives 0 and fires on the next turn of the loop, and a day caps it inside an
    // int.
    alarm_.start(static_cast<int>(std::clamp<Ms>(*at - now(), 0, 24 * 3600 * 1000)));
}

void PagePool::checkMemory()
{
    // Reported by slot index on each kMemoryCheckMs tick; core_ decides what to do with a slot
    // over its limit.
    for (std::size_t i = 0; i < slots_.size(); ++i)
        if (slots_[i]->overMemory())
            core_.overMemory(static_cast<int>(i));
}

} // namespace lt
