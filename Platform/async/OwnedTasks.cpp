#include "Platform/async/OwnedTasks.h"

#include "Platform/async/FailureLog.h"
#include "Platform/async/QuietEnd.h"

#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/this_coro.hpp>

#include <exception>
#include <map>
#include <vector>

namespace dorvane::async {

struct OwnedTasks::Task {
    boost::asio::cancellation_signal signal;
    bool started = false;
    bool cancelled = false;
};

// Runs a task's body, unless it was cancelled before it started.
//
// Not emitted before the start: once cancellation is visible every co_await throws, the first one
// of the body included (see quietEnd for why the end needs care too).
boost::asio::awaitable<void> OwnedTasks::runBody(std::shared_ptr<Task> task, boost::asio::awaitable<void> body)
{
    task->started = true;
    if (task->cancelled)
        co_return;
    co_await quietEnd(std::move(body));
}

struct OwnedTasks::Registry {
    std::map<TaskId, std::shared_ptr<Task>> tasks;
};

// The completion of a spawned task, carrying the task's cancellation slot.
//
// It deliberately has no associated executor. For a handler that has one (as the binder of
// bind_cancellation_slot reports), Asio 1.81's co_spawn emits the cancellation through a
// dispatch onto the task's executor: from anywhere but inside that executor's own run it is
// queued behind whatever is ready, so a task that has not yet started runs its first steps
// uncancelled, and a task resuming from a finished wait reads "not cancelled" after its owner
// has gone. Without one, co_spawn emits at once.
struct OwnedTasks::Completion {
    using cancellation_slot_type = boost::asio::cancellation_slot;

    std::weak_ptr<Registry> registry;
    std::shared_ptr<Task> task; // the signal lives until the coroutine has ended
    TaskId id;
    std::string name;

    cancellation_slot_type get_cancellation_slot() const noexcept { return task->signal.slot(); }

    void operator()(std::exception_ptr error)
    {
        if (auto alive = registry.lock())
            alive->tasks.erase(id);
        logFailure(name, error);
    }
};

OwnedTasks::OwnedTasks(boost::asio::any_io_executor executor)
    : executor_(std::move(executor)), registry_(std::make_shared<Registry>())
{
}

OwnedTasks::~OwnedTasks() { cancelAll(); }

OwnedTasks::TaskId OwnedTasks::spawn(boost::asio::awaitable<void> task, std::string name)
{
    const TaskId id = nextId_++;
    auto state = std::make_shared<Task>();
    registry_->tasks.emplace(id, state);
    boost::asio::co_spawn(executor_, runBody(state, std::move(task)), Completion{registry_, state, id, std::move(name)});
    return id;
}

void OwnedTasks::emitCancellation(Task& task)
{
    if (task.cancelled)
        return;
    task.cancelled = true;
    if (task.started)
        task.signal.emit(boost::asio::cancellation_type::all);
}

void OwnedTasks::cancel(TaskId id)
{
    auto found = registry_->tasks.find(id);
    if (found == registry_->tasks.end())
        return;
    auto task = found->second; // the emission may end the task and erase its entry
    emitCancellation(*task);
}

void OwnedTasks::cancelAll()
{
    std::vector<std::shared_ptr<Task>> tasks;
    for (auto& [id, task] : registry_->tasks)
        tasks.push_back(task);
    for (auto& task : tasks)
        emitCancellation(*task);
}

bool OwnedTasks::isRunning(TaskId id) const { return registry_->tasks.count(id) != 0; }

std::size_t OwnedTasks::runningCount() const { return registry_->tasks.size(); }

} // namespace dorvane::async
