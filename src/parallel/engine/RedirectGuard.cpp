#include "parallel/engine/RedirectGuard.h"

#include <QUrl>

namespace lt {

void RedirectGuard::interceptRequest(QWebEngineUrlRequestInfo& info)
{
    filter_.interceptRequest(info);
    if (!check_ || info.resourceType() != QWebEngineUrlRequestInfo::ResourceTypeMainFrame)
        return;
    // The engine asks on its UI thread, where the check's rules live.
    if (std::optional<LoadFailure> refused = check_(info.requestUrl().toString(QUrl::FullyEncoded).toStdString())) {
        info.block(true);
        refusal_ = std::move(refused);
    }
}

} // namespace lt
