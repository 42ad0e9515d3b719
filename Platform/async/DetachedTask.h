// A task started on an executor of its own, not a child of its starter, that any thread may cancel.
#pragma once

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/cancellation_signal.hpp>

#include <memory>
#include <string>

namespace dorvane::async {

class DetachedTask {
public:
    // Runs `body` on `executor`, which must be serial (a strand or a one-thread context). Nobody
    // awaits it: when it ends with an error other than cancellation, the error is logged under `name`.
    static std::shared_ptr<DetachedTask> spawn(boost::asio::any_io_executor executor,
                                               boost::asio::awaitable<void> body, std::string name);

    // Asks the task to stop; it resumes with operation_aborted at its current wait. Idempotent,
    // harmless after the task has ended.
    void cancel();

private:
    explicit DetachedTask(boost::asio::any_io_executor executor);

    boost::asio::any_io_executor executor_;
    std::shared_ptr<boost::asio::cancellation_signal> signal_;
};

} // namespace dorvane::async
