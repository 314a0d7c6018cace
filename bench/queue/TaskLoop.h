#pragma once
#include "base/SteadyClock.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>

namespace lt::test {

// An event loop for code that posts its answers (QueueMember): tasks posted
// from any thread, and timers set on the loop's own, run in order on the
// thread that runs the loop. What is left when it goes is dropped.
class TaskLoop {
public:
    using Task = std::function<void()>;

    void post(Task task)
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            tasks_.push_back(std::move(task));
        }
        wake_.notify_one();
    }
    // On the loop's thread: task in ms.
    void after(Ms ms, Task task) { timers_.emplace(steadyMs() + ms, std::move(task)); }

    // Runs tasks until done() holds, or timeoutMs have passed: whether done.
    bool runUntil(const std::function<bool()>& done, Ms timeoutMs)
    {
        const Ms end = steadyMs() + timeoutMs;
        while (!done()) {
            std::deque<Task> posted;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                const Ms now = steadyMs();
                if (now >= end)
                    return false;
                const Ms until = timers_.empty() ? end : std::min(end, timers_.begin()->first);
                if (tasks_.empty() && until > now)
                    wake_.wait_for(lock, std::chrono::milliseconds(until - now), [this] { return !tasks_.empty(); });
                posted.swap(tasks_);
            }
            for (Task& t : posted)
                t();
            for (const Ms now = steadyMs(); !timers_.empty() && timers_.begin()->first <= now;) {
                Task t = std::move(timers_.begin()->second);
                timers_.erase(timers_.begin());
                t();
            }
        }
        return true;
    }

private:
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Task> tasks_;
    std::multimap<Ms, Task> timers_; // the loop's thread's
};

} // namespace lt::test
