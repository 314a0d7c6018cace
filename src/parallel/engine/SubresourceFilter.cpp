#include "parallel/engine/SubresourceFilter.h"

#include <QUrl>

namespace lt {

void SubresourceFilter::interceptRequest(QWebEngineUrlRequestInfo& info)
{
    bool block = false;
    switch (info.resourceType()) {
    case QWebEngineUrlRequestInfo::ResourceTypeImage:
    case QWebEngineUrlRequestInfo::ResourceTypeFontResource:
    case QWebEngineUrlRequestInfo::ResourceTypeMedia:
    case QWebEngineUrlRequestInfo::ResourceTypeFavicon:
        block = !images_;
        break;
    case QWebEngineUrlRequestInfo::ResourceTypeSubFrame:
        // A frame of another site (an ad, a widget): its links are not the
        // page's, and it costs a document of its own.
        block = !images_ && !info.firstPartyUrl().isEmpty()
            && info.firstPartyUrl().adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment)
                != info.requestUrl().adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment);
        break;
    default:
        break;
    }
    if (block) {
        info.block(true);
        ++blocked_;
    }
}

} // namespace lt
