/*
 * A fixed thread pool. run appends a task to a shared queue under the mutex and wakes one thread.
 * Each thread takes tasks from the front and runs them outside the lock. The destructor empties
 * the queue, stops the threads and joins them.
 */
#include "base/WorkerThreads.h"

namespace lt {

WorkerThreads::WorkerThreads(int threads)
{
    // The threads start in the body, after every member, the mutex and queue included, is
    // constructed.
    for (int i = 0; i < threads; ++i)
        threads_.emplace_back([this] { work(); });
}

WorkerThreads::~WorkerThreads()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        tasks_.clear();
    }
    wake_.notify_all();
    for (std::thread& t : threads_)
        t.join();
}

void WorkerThreads::run(Task task)
{
    {
        std::lock_guard lock(mutex_);
        // A task handed in while the pool is being destroyed is dropped.
        if (stopping_)
            return;
        tasks_.push_back(std::move(task));
    }
    wake_.notify_one();
}

void WorkerThreads::work()
{
    for (;;) {
        Task task;
        {
            std::unique_lock lock(mutex_);
            // The predicate makes a spurious wakeup wait again. Once stopping is set, the thread
            // returns even if tasks remain queued.
            wake_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
            if (stopping_)
                return;
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        task();
    }
}

} // namespace lt
