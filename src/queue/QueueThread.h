#pragma once
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

namespace lt {

// The queue's server is talked to on a thread of its own: a statement that
// waits for a restarted server waits there, with its back-off, while the
// pages in flight go on being read. Work runs in the order given; an
// answer goes back to the caller's thread through post. Work that raises
// is the last: the failure is posted (failed), and nothing after it runs.
class QueueThread {
public:
    using Task = std::function<void()>;
    // Runs a task on the caller's thread, later (an event loop's queue).
    using Post = std::function<void(Task)>;

    QueueThread(Post post, std::function<void(std::exception_ptr)> failed);
    // Runs the work given so far, then ends (finish()).
    ~QueueThread();
    QueueThread(const QueueThread&) = delete;
    QueueThread& operator=(const QueueThread&) = delete;

    // work on the thread; then answer, when given, on the caller's.
    void run(Task work, Task answer = {});
    // Waits until the work given so far has run, and ends the thread.
    void finish();

private:
    void loop();

    Post post_;
    std::function<void(std::exception_ptr)> failed_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::pair<Task, Task>> work_;
    bool finishing_ = false;
    bool broken_ = false; // a work raised: the rest is dropped
    std::thread thread_;
};

} // namespace lt
