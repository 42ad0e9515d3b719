#include "Platform/async/BackgroundRelease.h"

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace dorvane::async {
namespace {

class ReleaseThread {
public:
    ReleaseThread() : thread_([this] { run(); }) { thread_.detach(); }

    void take(std::shared_ptr<const void> garbage)
    {
        {
            std::lock_guard lock(mutex_);
            waiting_.push_back(std::move(garbage));
            // One wake-up per batch: the thread takes everything waiting at once.
            if (waiting_.size() > 1)
                return;
        }
        wake_.notify_one();
    }

private:
    void run()
    {
        std::vector<std::shared_ptr<const void>> taken;
        for (;;) {
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [this] { return !waiting_.empty(); });
                taken.swap(waiting_);
            }
            taken.clear();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<std::shared_ptr<const void>> waiting_;
    std::thread thread_;
};

} // namespace

void releaseInBackground(std::shared_ptr<const void> garbage)
{
    if (!garbage)
        return;
    // Never destroyed: values may still be handed over while the program's statics go.
    static ReleaseThread* const releaser = new ReleaseThread();
    releaser->take(std::move(garbage));
}

} // namespace dorvane::async
