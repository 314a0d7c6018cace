#pragma once
#include "queue/LineClaims.h"
#include "queue/ListLoader.h"

#include <functional>

namespace lt {

// A process's work on a run, for a reader that reads one line at a time
// (a process with an event loop does the same from its callbacks): put a
// batch of its list in the run (or check it) while the list lasts, claim a
// few lines, read them and complete them together (or each as it is read),
// renew the leases when a third of their time has passed since the last
// renewal, wait a little when nothing is free, and give the lines held
// back on a stop. Ends when the run is done or stopping() says so.
class QueueWorker {
public:
    using Reader = std::function<LineResult(const ClaimedLine&)>;

    // list: this process's list, or nothing when it has none (it only joins).
    QueueWorker(LineClaims& claims, Reader reader, ListLoader* list = nullptr, int batch = 8, Ms idleMs = 100);

    void run(const std::function<bool()>& stopping = [] { return false; });
    // Commits each line as it is read, not the claimed lines together.
    void commitEach(bool each) { commitEach_ = each; }
    // Lines this process completed first.
    std::int64_t stored() const { return stored_; }

private:
    void renewIfDue();

    LineClaims& claims_;
    Reader reader_;
    ListLoader* list_;
    int batch_;
    Ms idleMs_;
    bool commitEach_ = false;
    Ms lastRenewal_ = 0;
    std::int64_t stored_ = 0;
};

} // namespace lt
