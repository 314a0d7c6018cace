#pragma once
#include "load/LoadFailure.h"

#include <QWebEngineUrlRequestInterceptor>
#include <optional>
#include <utility>

namespace lt {

// The requests of one page: the run's filter first, then each document the
// page's load asks for (its address and every redirect's) is judged by the
// check (--robots). A document the check refuses is not read: the load fails
// as blocked, and takeRefusal() says why. The engine judges a redirect while
// its network goes on, so the refused address may have been asked for all
// the same; the plain reading never asks for it.
class RedirectGuard : public QWebEngineUrlRequestInterceptor {
    Q_OBJECT
public:
    // check is read at each request, so it may be set after.
    RedirectGuard(QWebEngineUrlRequestInterceptor& filter, const RedirectCheck& check, QObject* parent = nullptr)
        : QWebEngineUrlRequestInterceptor(parent), filter_(filter), check_(check)
    {
    }

    void interceptRequest(QWebEngineUrlRequestInfo& info) override;
    // Why the last refused document was refused; cleared by the next load.
    std::optional<LoadFailure> takeRefusal() { return std::exchange(refusal_, std::nullopt); }
    void forget() { refusal_.reset(); }

private:
    QWebEngineUrlRequestInterceptor& filter_;
    const RedirectCheck& check_;
    std::optional<LoadFailure> refusal_;
};

} // namespace lt
