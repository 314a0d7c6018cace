/*
 * Loops over claim, read and complete against LineClaims until the run is done or stopping()
 * returns true. Each pass first steps the list loader, and drops it once step() returns false.
 * Lease renewal is throttled to once per third of the lease. Held lines are given back on exit,
 * whichever way the loop ended.
 */
#include "queue/QueueWorker.h"

#include "base/SteadyClock.h"

#include <chrono>
#include <thread>

namespace lt {

QueueWorker::QueueWorker(LineClaims& claims, Reader reader, ListLoader* list, int batch, Ms idleMs)
    : claims_(claims)
    , reader_(std::move(reader))
    , list_(list)
    , batch_(batch)
    , idleMs_(idleMs)
{
}

void QueueWorker::renewIfDue()
{
    const Ms now = steadyMs();
    // For example, a 30000 ms lease is renewed at most every 10000 ms.
    if (now - lastRenewal_ < claims_.leaseMs() / 3)
        return;
    claims_.renew();
    lastRenewal_ = now;
}

void QueueWorker::run(const std::function<bool()>& stopping)
{
    lastRenewal_ = steadyMs();
    while (!stopping()) {
        if (list_ && !list_->step())
            list_ = nullptr;
        const std::vector<ClaimedLine> lines = claims_.claim(batch_);
        if (lines.empty()) {
            // An empty claim while the run is not done means waiting idleMs and asking again.
            if (claims_.runDone())
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(idleMs_));
            renewIfDue();
            continue;
        }
        std::vector<LineResult> done;
        for (const ClaimedLine& l : lines) {
            // On a stop mid-batch, the lines read so far are still completed below; the unread
            // ones go back through giveBack.
            if (stopping())
                break;
            done.push_back(reader_(l));
            if (!commitEach_) {
                renewIfDue();
                continue;
            }
            stored_ += static_cast<std::int64_t>(claims_.complete(done));
            done.clear();
            renewIfDue();
        }
        // In batch mode, this call commits every line read in the pass; stored_ adds the count
        // complete() returns.
        stored_ += static_cast<std::int64_t>(claims_.complete(done));
    }
    claims_.giveBack();
}

} // namespace lt
