#pragma once
#include "app/headless/HeadlessOptions.h"
#include "queue/LineClaims.h"
#include "queue/ListLoader.h"
#include "queue/PgSession.h"
#include "queue/QueueSource.h"
#include "queue/QueueThread.h"
#include "search/OptionsView.h"

#include <QObject>
#include <QTimer>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>

namespace lt {

// What the processes of a queue run must agree on, from the options as the
// search takes them (its filter lists included): every option that shapes
// the output, one a line in a canonical spelling.
RunSettings queueRunSettings(const HeadlessOptions& options, const OptionsView& search);

// "host:pid", as --status lists the processes.
std::string processName();

// This process's part in a queue run (--queue, --run). It joins the run at
// once (RunRefused when the run's options differ); then, on a thread of its
// own, it puts its list in (or checks it) as it claims, claims lines ahead
// for the search, renews their leases every third of their time, stores
// each line's result as the line ends (those that end together in one
// transaction), and at the end gives back the lines it still holds.
class QueueMember {
public:
    struct Hooks {
        std::function<void()> resume; // a claim was answered: the search may ask again
        std::function<void(std::exception_ptr)> failed; // the server is gone, or refused
    };

    // list: the next line of this process's list, called on the queue's
    // thread; scope and depth: a crawl's (scope outlives the member).
    QueueMember(const std::string& address, const RunSettings& settings, std::function<std::optional<std::string>()> list,
                int ahead, const LinkScope* scope, Hooks hooks);
    ~QueueMember();

    QueueSource& source() { return source_; }
    // Gives back the lines held once the results so far are stored; then
    // done, on this thread (not after a failure: failed is told instead).
    void leave(std::function<void()> done);

private:
    void claim(int max, bool afterPause);
    void storeResults();

    // Answers from the queue's thread come through its event queue.
    QObject context_;
    Hooks hooks_;
    std::unique_ptr<PgSession> session_;
    RunMember member_;
    std::unique_ptr<ListLoader> list_;
    bool listWhole_ = false;
    std::unique_ptr<LineClaims> claims_;
    QueueSource source_;
    QTimer renewTimer_;
    std::mutex resultsMutex_;
    std::vector<LineResult> results_;
    bool leaving_ = false;
    // Last: it ends first, before what its work uses.
    QueueThread thread_;
};

} // namespace lt
