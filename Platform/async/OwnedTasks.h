// The tasks of one owner (a model, a store, a view): each is cancelled when the set goes away.
//
// Put the set last among the owner's members so that it is destroyed first, while the rest of
// the owner is still intact. A cancelled task resumes later with operation_aborted at the await
// where it was suspended; it must then unwind without touching its owner (a catch block checks
// `isCancelled(co_await this_coro::cancellation_state)`
// before it does anything else).
#pragma once

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/cancellation_signal.hpp>

#include <cstdint>
#include <map>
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

    // Cancels one task; an id that has finished is ignored.
    void cancel(TaskId id);
    void cancelAll();

    bool isRunning(TaskId id) const;
    std::size_t runningCount() const;

    const boost::asio::any_io_executor& executor() const { return executor_; }

private:
    struct Registry {
        std::map<TaskId, std::shared_ptr<boost::asio::cancellation_signal>> signals;
    };

    boost::asio::any_io_executor executor_;
    // Shared with each task's completion, which may run after the set is gone.
    std::shared_ptr<Registry> registry_;
    TaskId nextId_ = 1;
};

} // namespace dorvane::async
