/*
 * Lets a stream end while its tasks are still being registered: `openWatchStream` hooks
 * `cancelAll` to the output queue before it adds the relay and deadline tasks, and the flag under
 * the mutex decides whether `add` or `cancelAll` cancels each one.
 */
#include "Dorvane/watch/WatchStreamCancellation.h"

#include <utility>

namespace dorvane::watch {

WatchStreamCancellation::WatchStreamCancellation(std::function<void()> cancelSource)
    : cancelSource_(std::move(cancelSource))
{
}

void WatchStreamCancellation::add(std::shared_ptr<async::DetachedTask> task)
{
    std::unique_lock lock(lock_);
    if (terminated_) {
        lock.unlock();
        task->cancel();
        return;
    }
    tasks_.push_back(std::move(task));
}

void WatchStreamCancellation::cancelAll()
{
    std::unique_lock lock(lock_);
    if (terminated_)
        return;
    terminated_ = true;
    // Taken out under the lock, so the tasks and the source callback are released when this call
    // returns.
    auto tasks = std::exchange(tasks_, {});
    auto source = std::exchange(cancelSource_, {});
    lock.unlock();
    // Outside the lock: a cancellation may finish a queue whose termination comes back here.
    for (auto& task : tasks)
        task->cancel();
    if (source)
        source();
}

bool WatchStreamCancellation::terminated() const
{
    std::scoped_lock lock(lock_);
    return terminated_;
}

} // namespace dorvane::watch
