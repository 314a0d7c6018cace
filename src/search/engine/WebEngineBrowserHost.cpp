/*
 * Drives a HarvestPage for the search and answers its questions synchronously. navigate marks the
 * shown document and loads the address. locationUrl and linkCount start a script, then wait in
 * awaitAnswer on a local event loop until the answer, a timeout or the renderer's end. The page's
 * signals keep two flags. rendererGone_ makes every later wait fail at once until a load starts.
 * haveSnapshot_ is cleared by every navigation or URL change, so linkText re-reads the links
 * before indexing them. anchorTextOf pairs a link with its text by index, using the position
 * linkText last returned.
 */
#include "search/engine/WebEngineBrowserHost.h"

#include "base/Error.h"
#include "search/engine/EngineProfile.h"
#include "search/engine/HarvestPage.h"
#include "search/engine/PageLinks.h"
#include "search/engine/RendererEnd.h"
#include "search/LostPage.h"

#include <QEventLoop>
#include <QTimer>
#include <QUrl>
#include <QVariant>
#include <QWebEngineView>

namespace lt {

// With a view the page is shown in it, so the view's visibility governs the page's timers.
WebEngineBrowserHost::WebEngineBrowserHost(QWebEngineView& view, EngineProfile& profile, QObject* parent)
    : QObject(parent), view_(&view), page_(new HarvestPage(profile, this))
{
    view.setPage(page_);
    connectPage();
}

// Without a view, navigate makes the page visible itself.
WebEngineBrowserHost::WebEngineBrowserHost(EngineProfile& profile, QObject* parent)
    : QObject(parent), page_(new HarvestPage(profile, this))
{
    connectPage();
}

WebEngineBrowserHost::~WebEngineBrowserHost()
{
    // page_ is a child of this object; deleting it here removes it from the children, so QObject's
    // destructor does not delete it again.
    delete page_;
}

void WebEngineBrowserHost::connectPage()
{
    // loadStarted clears both flags: a new load gets a fresh renderer and fresh links.
    // renderProcessTerminated sets the flag that awaitAnswer checks before and after each wait.
    connect(page_, &QWebEnginePage::loadFinished, this, [this](bool) { notifyComplete(); });
    connect(page_, &QWebEnginePage::loadStarted, this, [this] {
        rendererGone_ = false;
        haveSnapshot_ = false;
    });
    connect(page_, &QWebEnginePage::urlChanged, this, [this] { haveSnapshot_ = false; });
    connect(page_, &QWebEnginePage::renderProcessTerminated, this, [this] { rendererGone_ = true; });
}

void WebEngineBrowserHost::navigate(const std::string& address)
{
    lastAddress_ = address;
    haveSnapshot_ = false;
    // The mark must precede load, so the snapshot afterwards can tell whether this navigation
    // showed a document of its own.
    markShownDocument(*page_);
    page_->load(urlForAddress(address));
    // A page without a view counts as hidden, and its timers would be held
    // back to one a second; taken once the page has loaded.
    if (!view_)
        page_->setVisible(true);
}

std::string WebEngineBrowserHost::locationUrl()
{
    // Nothing has been loaded yet.
    if (page_->url().isEmpty())
        return {};
    // The snapshot carries only the location here; requestLocation reads no links.
    return page_->snapshotOf(awaitAnswer(&requestLocation)).location;
}

std::int32_t WebEngineBrowserHost::linkCount()
{
    // Cleared before the wait: if awaitAnswer throws, haveSnapshot_ stays false with empty lists,
    // and the next linkText asks again.
    haveSnapshot_ = false;
    links_.clear();
    anchorTexts_.clear();
    PageSnapshot snapshot = page_->snapshotOf(
        awaitAnswer([this](QWebEnginePage& page, std::function<void(const QVariant&)> answer) {
            requestSnapshot(page, options_, std::move(answer));
        }),
        options_);
    links_ = std::move(snapshot.links);
    anchorTexts_ = std::move(snapshot.anchorTexts);
    // The harvest usually reads from index 0 upward, so anchorTextOf starts its guess there.
    lastRead_ = 0;
    haveSnapshot_ = true;
    return static_cast<std::int32_t>(links_.size());
}

std::string WebEngineBrowserHost::anchorTextOf(const std::string& link) const
{
    // The sizes differ when options_ asks no anchor texts: three links and no texts give "" for
    // every link.
    if (anchorTexts_.size() != links_.size())
        return {};
    // The harvest appends the link it has just read: no search then.
    if (lastRead_ < links_.size() && links_[lastRead_] == link)
        return anchorTexts_[lastRead_];
    // For a link that appears twice, the text of its first occurrence is returned.
    for (std::size_t i = 0; i < links_.size(); ++i)
        if (links_[i] == link)
            return anchorTexts_[i];
    return {};
}

std::string WebEngineBrowserHost::linkText(std::int32_t i)
{
    // Reads the links lazily; after a navigation, index i refers to the new page's links, not the
    // old ones.
    if (!haveSnapshot_)
        linkCount();
    // With three links, i = 3 raises "List index out of bounds (3)".
    if (i < 0 || static_cast<std::size_t>(i) >= links_.size())
        throw Error("List index out of bounds (" + std::to_string(i) + ")");
    lastRead_ = static_cast<std::size_t>(i);
    return links_[static_cast<std::size_t>(i)];
}

QVariant WebEngineBrowserHost::awaitAnswer(
    const std::function<void(QWebEnginePage&, std::function<void(const QVariant&)>)>& request)
{
    // A dead renderer would never answer, so no script is started.
    if (rendererGone_)
        throw Error(kRendererEnded);

    // Shared with the callback, which may run after awaitAnswer has returned on timeout. The
    // QPointer turns null when the local loop is destroyed, so a late answer quits nothing.
    struct Answer {
        bool arrived = false;
        QVariant value;
        QPointer<QEventLoop> loop;
    };
    auto answer = std::make_shared<Answer>();
    request(*page_, [answer](const QVariant& value) {
        answer->arrived = true;
        answer->value = value;
        if (answer->loop)
            answer->loop->quit();
    });
    // The callback can run inside request itself; then there is no loop to wait on.
    if (!answer->arrived) {
        QEventLoop loop;
        answer->loop = &loop;
        QTimer timer;
        timer.setSingleShot(true);
        connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
        // A renderer that dies ends the wait at once, not after the whole timeout.
        auto gone = connect(page_, &QWebEnginePage::renderProcessTerminated, &loop, &QEventLoop::quit);
        timer.start(scriptTimeoutMs_);
        // Other events, signals included, are handled while waiting; user input is held back until
        // the loop ends.
        loop.exec(QEventLoop::ExcludeUserInputEvents);
        disconnect(gone);
    }
    // Without an answer, either the timer ran out or the renderer ended.
    if (!answer->arrived) {
        if (rendererGone_)
            throw Error(kRendererEnded);
        // A renderer that does not answer would hold every later page too;
        // ending it lets the next navigation start a fresh one.
        if (endRenderer(*page_)) {
            // Let the engine take note of the end before the next navigation.
            QEventLoop loop;
            // The wait for the engine's note of the kill is capped at 2000 ms.
            QTimer::singleShot(2000, &loop, &QEventLoop::quit);
            connect(page_, &QWebEnginePage::renderProcessTerminated, &loop, &QEventLoop::quit);
            // With the flag already set, the signal has passed, and the loop would only wait out
            // the 2000 ms.
            if (!rendererGone_)
                loop.exec(QEventLoop::ExcludeUserInputEvents);
        }
        // Raised even when the kill succeeded: the script's result is lost either way.
        throw Error(noAnswerWithin(scriptTimeoutMs_));
    }
    return answer->value;
}

} // namespace lt
