/*
 * Runs queued tasks one by one on a worker thread, under a single mutex. Answers and any failure
 * go back through post_. A task that throws sets broken_ and clears the queue, so later run()
 * calls are dropped.
 */
#include "queue/QueueThread.h"

namespace lt {

QueueThread::QueueThread(Post post, std::function<void(std::exception_ptr)> failed)
    : post_(std::move(post)), failed_(std::move(failed)), thread_([this] { loop(); })
{
}

QueueThread::~QueueThread()
{
    finish();
}

void QueueThread::run(Task work, Task answer)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // After finish or a failure, the work is dropped and its answer is never posted.
        if (finishing_ || broken_)
            return;
        work_.emplace_back(std::move(work), std::move(answer));
    }
    wake_.notify_one();
}

void QueueThread::finish()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        finishing_ = true;
    }
    wake_.notify_one();
    // The joinable check lets the destructor follow an explicit finish().
    if (thread_.joinable())
        thread_.join();
}

void QueueThread::loop()
{
    for (;;) {
        std::pair<Task, Task> next;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [this] { return finishing_ || !work_.empty(); });
            // Setting finishing_ ends the loop only once the queue is empty, so work queued before
            // finish() still runs.
            if (work_.empty() || broken_)
                return;
            next = std::move(work_.front());
            work_.pop_front();
        }
        try {
            next.first();
        } catch (...) {
            {
                std::lock_guard<std::mutex> lock(mutex_);
                broken_ = true;
                work_.clear();
            }
            post_([failed = failed_, e = std::current_exception()] { failed(e); });
            return;
        }
        // An answer is posted only when its work returned without throwing.
        if (next.second)
            post_(std::move(next.second));
    }
}

} // namespace lt
