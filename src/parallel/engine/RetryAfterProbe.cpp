/*
 * Gets an HTTP error page's Retry-After in two calls that must come in this order. askRetryAfter
 * runs a script that clears window.__ltRetryAfter and starts a HEAD fetch of the page's own
 * address. readRetryAfter later reads that variable, so a caller can poll it until the fetch has
 * stored the header or ''. Both run in ApplicationWorld, so they share the variable.
 */
#include "parallel/engine/RetryAfterProbe.h"

#include <QVariant>
#include <QWebEnginePage>
#include <QWebEngineScript>

namespace lt {

namespace {
// The value is reset before the fetch, so a read after a new ask never sees the previous answer.
// With redirect 'manual', a redirect gives a response with no readable headers, which reads as ''.
const char* const kAskScript = R"JS(
(function () {
    window.__ltRetryAfter = undefined;
    try {
        fetch(location.href, {method: 'HEAD', cache: 'no-store', credentials: 'include', redirect: 'manual'})
            .then(function (r) { window.__ltRetryAfter = r.headers.get('Retry-After') || ''; },
                  function () { window.__ltRetryAfter = ''; });
    } catch (e) {
        window.__ltRetryAfter = '';
    }
    return 0;
})()
)JS";

const char* const kReadScript = "window.__ltRetryAfter === undefined ? null : String(window.__ltRetryAfter)";
} // namespace

void askRetryAfter(QWebEnginePage& page)
{
    page.runJavaScript(QString::fromLatin1(kAskScript), QWebEngineScript::ApplicationWorld);
}

void readRetryAfter(QWebEnginePage& page, std::function<void(std::optional<std::string>)> answer)
{
    page.runJavaScript(QString::fromLatin1(kReadScript), QWebEngineScript::ApplicationWorld,
                       [answer = std::move(answer)](const QVariant& v) {
                           // Undefined gives null, so this is nothing while the fetch is pending.
                           if (v.typeId() != QMetaType::QString)
                               return answer(std::nullopt);
                           answer(v.toString().toStdString());
                       });
}

} // namespace lt
