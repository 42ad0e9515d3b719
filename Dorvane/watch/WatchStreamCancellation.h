// The tasks behind one watch stream, cancelled together once, from whichever thread ends the stream.
#pragma once

#include "Platform/async/DetachedTask.h"

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace dorvane::watch {

class WatchStreamCancellation {
public:
    explicit WatchStreamCancellation(std::function<void()> cancelSource);

    // Registers a task; one registered after cancelAll is cancelled at once.
    void add(std::shared_ptr<async::DetachedTask> task);
    // Cancels the registered tasks in order, then the source; only the first call does anything.
    void cancelAll();

    bool terminated() const;

private:
    mutable std::mutex lock_;
    bool terminated_ = false;
    std::vector<std::shared_ptr<async::DetachedTask>> tasks_;
    std::function<void()> cancelSource_;
};

} // namespace dorvane::watch
