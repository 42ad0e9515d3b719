#include "Dorvane/components/KeyedPollTask.h"

#include "Platform/async/MainExecutor.h"

namespace dorvane::components {

KeyedPollTask::KeyedPollTask() : tasks_(async::mainExecutor()) {}

void KeyedPollTask::restart(std::optional<std::string> key, std::optional<boost::asio::awaitable<void>> poll,
                            const char* name)
{
    if (task_)
        tasks_.cancel(*task_);
    task_.reset();
    key_ = std::move(key);
    if (poll)
        task_ = tasks_.spawn(std::move(*poll), name);
}

} // namespace dorvane::components
