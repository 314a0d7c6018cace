#pragma once
#include <QWebEngineUrlRequestInterceptor>
#include <atomic>

namespace lt {

// What the pages of a long list do not fetch: images, fonts, media and
// favicons (unless asked for), which nobody sees and no link comes from,
// and frames of other sites. Blocked requests fail only themselves, never
// the page's own load.
class SubresourceFilter : public QWebEngineUrlRequestInterceptor {
    Q_OBJECT
public:
    explicit SubresourceFilter(bool images, QObject* parent = nullptr)
        : QWebEngineUrlRequestInterceptor(parent), images_(images)
    {
    }

    void interceptRequest(QWebEngineUrlRequestInfo& info) override;

    // Requests blocked so far (for tests and benchmarks).
    int blocked() const { return blocked_; }

private:
    const bool images_;
    // The engine may ask from a thread of its own.
    std::atomic<int> blocked_{0};
};

} // namespace lt
