#include "Platform/async/DetachedTask.h"

#include "Platform/async/FailureLog.h"

#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/post.hpp>

#include <exception>

namespace dorvane::async {

DetachedTask::DetachedTask(boost::asio::any_io_executor executor)
    : executor_(std::move(executor)), signal_(std::make_shared<boost::asio::cancellation_signal>())
{
}

std::shared_ptr<DetachedTask> DetachedTask::spawn(boost::asio::any_io_executor executor,
                                                  boost::asio::awaitable<void> body, std::string name)
{
    auto task = std::shared_ptr<DetachedTask>(new DetachedTask(executor));
    // The completion keeps the signal alive for as long as the coroutine holds its slot.
    boost::asio::co_spawn(executor, std::move(body),
                          boost::asio::bind_cancellation_slot(
                              task->signal_->slot(), [signal = task->signal_, name = std::move(name)](
                                                         std::exception_ptr error) { logFailure(name, error); }));
    return task;
}

void DetachedTask::cancel()
{
    // Signals are not thread-safe: emit on the task's own executor.
    boost::asio::post(executor_, [signal = signal_] { signal->emit(boost::asio::cancellation_type::all); });
}

} // namespace dorvane::async
