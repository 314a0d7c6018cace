/*
 * Keeps one connection at a time to the checked queue address and reopens it after ConnectionLost,
 * paced and bounded by ReconnectPolicy. run wraps work in BEGIN and COMMIT and repeats it after a
 * lost connection or a transient failure. once runs work with no transaction and no retry.
 * interrupt, called from another thread, ends a wait for the server. notice_ reports the first
 * loss and the return.
 */
#include "queue/PgSession.h"

#include "base/SteadyClock.h"
#include "queue/QueueAddress.h"

#include <algorithm>
#include <chrono>

namespace lt {

PgSession::PgSession(const std::string& address, ReconnectPolicy::Rules rules)
    : address_(checkedQueueAddress(address))
    , policy_(rules)
{
    // The first connection is opened at once; a failure here propagates without any retry.
    c_ = std::make_unique<PgConnection>(address_);
}

PgSession::~PgSession() = default;

namespace {

// What libpq said, on one line, without the program's own lead.
std::string detailOf(const std::string& error)
{
    // "was lost: server closed\nmore" becomes "server closed".
    const std::size_t colon = error.find(": ");
    std::string d = colon == std::string::npos ? error : error.substr(colon + 2);
    d = d.substr(0, d.find('\n'));
    return d;
}

} // namespace

void PgSession::lost()
{
    // The next connection() call reconnects after the policy's delay.
    c_.reset();
    policy_.failed(steadyMs());
}

void PgSession::interrupt()
{
    {
        // Setting the flag under the mutex keeps a waiter from missing the wakeup between its
        // check and its wait.
        std::lock_guard<std::mutex> lock(waitMutex_);
        interrupted_ = true;
    }
    wake_.notify_all();
}

PgConnection& PgSession::connection()
{
    while (!c_) {
        const std::optional<Ms> at = policy_.nextTry();
        if (!at)
            throw Error("the queue's server at " + shownQueueAddress(address_) + " has been away for "
                        + std::to_string(policy_.rules().giveUpAfterMs / 1000) + " s: giving up (" + lastError_ + ")");
        {
            std::unique_lock<std::mutex> lock(waitMutex_);
            // Waits until the policy's next try or an interrupt; a time already past gives a zero
            // wait.
            wake_.wait_for(lock, std::chrono::milliseconds(std::max<Ms>(0, *at - steadyMs())),
                           [this] { return interrupted_.load(); });
        }
        if (interrupted_)
            throw Error("the queue's server at " + shownQueueAddress(address_) + " was not waited for");
        try {
            const Ms awayFor = policy_.awayFor(steadyMs());
            c_ = std::make_unique<PgConnection>(address_);
            policy_.connected();
            if (notice_ && away_)
                notice_("the queue's server at " + shownQueueAddress(address_) + " is back after "
                        + std::to_string((awayFor + 500) / 1000) + " s");
            away_ = false;
        } catch (const ConnectionLost& e) {
            lastError_ = e.what();
            policy_.failed(steadyMs());
            // A connection that comes back at once was no loss to speak of.
            if (notice_ && !away_) {
                away_ = true;
                notice_("lost the queue's server at " + shownQueueAddress(address_) + " (" + detailOf(lastError_)
                        + "); trying again for up to " + std::to_string(policy_.rules().giveUpAfterMs / 1000)
                        + " s");
            }
        }
    }
    return *c_;
}

void PgSession::run(const Work& work)
{
    // transient counts every repeat, lost connections included, and is checked only when a
    // transient failure occurs.
    for (int transient = 0;; ++transient) {
        PgConnection& c = connection();
        try {
            c.exec("BEGIN");
            // work may run again even after its COMMIT took effect, since a lost connection leaves
            // that unknown, so work must tolerate being repeated.
            work(c);
            c.exec("COMMIT");
            return;
        } catch (const ConnectionLost& e) {
            lastError_ = e.what();
            lost();
        } catch (const TransientFailure& e) {
            if (transient >= 100)
                throw Error("the queue's database keeps failing: " + std::string(e.what()));
            try {
                c.exec("ROLLBACK");
            } catch (const ConnectionLost&) {
                lost();
            }
        } catch (...) {
            // For any other failure, rolls back if the connection still works, ignores errors from
            // the rollback, and rethrows the original.
            if (c.alive()) {
                try {
                    c.exec("ROLLBACK");
                } catch (const Error&) {
                }
            }
            throw;
        }
        ++retries_;
    }
}

void PgSession::once(const Work& work)
{
    // A lost connection is dropped and rethrown, so the next call reconnects.
    PgConnection& c = connection();
    try {
        work(c);
    } catch (const ConnectionLost& e) {
        lastError_ = e.what();
        lost();
        throw;
    }
}

} // namespace lt
