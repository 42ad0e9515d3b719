// The tasks of one owner (a model, a store, a view): each is cancelled when the set goes away.
//
// Put the set last among the owner's members so that it is destroyed first, while the rest of
// the owner is still intact. A cancelled task resumes later with operation_aborted at the await
// where it was suspended; it must then unwind without touching its owner (a catch block checks
// `isCancelled(co_await this_coro::cancellation_state)` before it does anything else).
//
// Cancellation takes effect at once: after `cancel` returns, the task's cancellation state reads
// cancelled, even if the task resumes next from a wait that had already finished, and a task that
// has not yet run never enters its body.
#pragma once

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <memory>
#include <string>

namespace dorvane::async {

class OwnedTasks {
public:
    using TaskId = std::uint64_t;

    // Tasks run on `executor`, which must be the executor of the thread that owns the set
    // (cancellation is emitted synchronously from that thread).
    explicit OwnedTasks(boost::asio::any_io_executor executor);
    ~OwnedTasks();
    OwnedTasks(const OwnedTasks&) = delete;
    OwnedTasks& operator=(const OwnedTasks&) = delete;

    // Starts `task`. An exception other than cancellation that ends it is logged under `name`.
    TaskId spawn(boost::asio::awaitable<void> task, std::string name = "task");

    // Cancels one task; an id that has ended or was already cancelled is ignored.
    void cancel(TaskId id);
    void cancelAll();

    // True until the task's coroutine has ended, also while a cancelled task is still unwinding.
    bool isRunning(TaskId id) const;
    // The tasks whose coroutines have not yet ended, cancelled or not.
    std::size_t runningCount() const;

    const boost::asio::any_io_executor& executor() const { return executor_; }

private:
    struct Task;       // one task's cancellation
    struct Registry;   // shared with each task's completion, which may run after the set is gone
    struct Completion;
    static void emitCancellation(Task& task);
    static boost::asio::awaitable<void> runBody(std::shared_ptr<Task> task, boost::asio::awaitable<void> body);

    boost::asio::any_io_executor executor_;
    std::shared_ptr<Registry> registry_;
    TaskId nextId_ = 1;
};

} // namespace dorvane::async
