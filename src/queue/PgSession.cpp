#include "queue/PgSession.h"

#include "base/SteadyClock.h"
#include "queue/QueueAddress.h"

#include <chrono>
#include <thread>

namespace lt {

PgSession::PgSession(const std::string& address, ReconnectPolicy::Rules rules)
    : address_(checkedQueueAddress(address))
    , policy_(rules)
{
    c_ = std::make_unique<PgConnection>(address_);
}

PgSession::~PgSession() = default;

void PgSession::lost()
{
    c_.reset();
    policy_.failed(steadyMs());
}

PgConnection& PgSession::connection()
{
    while (!c_) {
        const std::optional<Ms> at = policy_.nextTry();
        if (!at)
            throw Error("the queue's server at " + shownQueueAddress(address_) + " has been away for "
                        + std::to_string(policy_.rules().giveUpAfterMs / 1000) + " s: giving up (" + lastError_ + ")");
        const Ms wait = *at - steadyMs();
        if (wait > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(wait));
        try {
            c_ = std::make_unique<PgConnection>(address_);
            policy_.connected();
        } catch (const ConnectionLost& e) {
            lastError_ = e.what();
            policy_.failed(steadyMs());
        }
    }
    return *c_;
}

void PgSession::run(const Work& work)
{
    for (int transient = 0;; ++transient) {
        PgConnection& c = connection();
        try {
            c.exec("BEGIN");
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
