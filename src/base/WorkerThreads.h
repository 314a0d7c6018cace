#pragma once
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace lt {

// A fixed number of threads that run tasks in the order they were given:
// for work that may take long (parsing a page of megabytes) and must hold
// neither the event loop of the owner nor the thread that queued it. At
// most `threads` tasks run at once; the others wait their turn. A task
// must not throw.
class WorkerThreads {
public:
    using Task = std::function<void()>;

    explicit WorkerThreads(int threads);
    // Drops the tasks that wait and waits for those that run.
    ~WorkerThreads();
    WorkerThreads(const WorkerThreads&) = delete;
    WorkerThreads& operator=(const WorkerThreads&) = delete;

    void run(Task task);

private:
    void work();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Task> tasks_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

} // namespace lt
