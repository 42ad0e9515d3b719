// The tasks a cluster session starts and cancels, each counted until it has really ended.
#pragma once

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/cancellation_signal.hpp>

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace dorvane {

/// Main thread only. Cancelling a task may be asked from outside a handler of the executor (the
/// cancellation then reaches the coroutine through a posted handler); the cancellation state the
/// coroutine is bound to outlives that handler, even when the task ends first.
class SessionTasks {
public:
    using TaskId = std::uint64_t;

    explicit SessionTasks(boost::asio::any_io_executor executor);
    /// Cancels every task; they end on their own afterwards.
    ~SessionTasks();
    SessionTasks(const SessionTasks&) = delete;
    SessionTasks& operator=(const SessionTasks&) = delete;

    /// Starts `body` on the executor. An error other than cancellation that ends it is logged.
    TaskId spawn(boost::asio::awaitable<void> body, std::string name);
    /// An id that has ended, or was cancelled before, is ignored.
    void cancel(TaskId id);
    void cancelAll();

    /// Tasks whose coroutine has not yet ended, cancelled ones included.
    int running() const { return registry_->running; }

private:
    struct Registry {
        std::map<TaskId, std::shared_ptr<boost::asio::cancellation_signal>> signals;
        int running = 0;
    };

    boost::asio::any_io_executor executor_;
    std::shared_ptr<Registry> registry_; // shared with each completion, which may run after the set is gone
    TaskId nextId_ = 1;
};

} // namespace dorvane
