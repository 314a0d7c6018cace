#pragma once
#include "queue/PgConnection.h"
#include "queue/ReconnectPolicy.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace lt {

// A connection to the queue's server that outlives the server's restarts.
// Work runs in transactions; a transaction whose connection drops (or that
// the server gives up as a deadlock or serialization failure) is run again,
// whole, in a new transaction on a new connection, as ReconnectPolicy says
// when, until it commits; after the policy's time it raises Error. So a
// transaction given to run() must be safe to run twice even when its first
// run committed unseen: every statement of the queue is, by design (unique
// keys with ON CONFLICT DO NOTHING, states checked before they change,
// leases checked by their holder).
class PgSession {
public:
    using Work = std::function<void(PgConnection&)>;

    // Connects at once: a server that cannot be reached now, or refuses,
    // is an Error here (the command exits), not a wait.
    PgSession(const std::string& address, ReconnectPolicy::Rules rules = {});
    ~PgSession();

    // Runs work in one transaction (READ COMMITTED) and commits it.
    void run(const Work& work);
    // Runs work once, outside a transaction: for a statement that must not
    // be run twice. Raises ConnectionLost when the connection drops.
    void once(const Work& work);
    // Times a transaction was run again after a lost connection or a
    // transient failure.
    std::int64_t retries() const { return retries_; }
    // Told, on the thread that found it, once when the server is lost and
    // once when it is back: what to say of it.
    void setNotice(std::function<void(const std::string&)> notice) { notice_ = std::move(notice); }
    // From any thread: a wait for the server ends at once, raising Error.
    void interrupt();

private:
    PgConnection& connection();
    void lost();

    std::string address_;
    ReconnectPolicy policy_;
    std::unique_ptr<PgConnection> c_;
    std::string lastError_;
    std::int64_t retries_ = 0;
    std::function<void(const std::string&)> notice_;
    bool away_ = false; // the loss was said, the return not yet
    std::mutex waitMutex_;
    std::condition_variable wake_;
    std::atomic<bool> interrupted_ = false;
};

} // namespace lt
