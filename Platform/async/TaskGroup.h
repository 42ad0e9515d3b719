// Runs a set of child tasks in parallel and collects each one's result or error, in order.
#pragma once

#include "Platform/async/Sleep.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/deferred.hpp>
#include <boost/asio/experimental/parallel_group.hpp>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <memory>
#include <optional>
#include <vector>

namespace dorvane::async {

// One child's outcome: its value, or the exception it ended with.
template <typename T>
struct TaskResult {
    std::optional<T> value;
    std::exception_ptr error;

    bool succeeded() const { return value.has_value(); }
};

// Runs every task, at most `maxConcurrent` at a time (0: all at once), and returns their
// outcomes in the order given. A failing child does not stop the others. When the caller is
// cancelled, running children are cancelled and children not yet started never start; their
// outcome is then an empty result with no error.
template <typename T>
boost::asio::awaitable<std::vector<TaskResult<T>>> collectAll(std::vector<boost::asio::awaitable<T>> tasks,
                                                              std::size_t maxConcurrent = 0)
{
    struct Shared {
        std::vector<boost::asio::awaitable<T>> tasks;
        std::vector<TaskResult<T>> results;
        std::atomic<std::size_t> next{0};
    };
    auto shared = std::make_shared<Shared>();
    shared->tasks = std::move(tasks);
    shared->results.resize(shared->tasks.size());
    if (shared->tasks.empty())
        co_return std::vector<TaskResult<T>>{};

    const std::size_t count = shared->tasks.size();
    const std::size_t workers = maxConcurrent == 0 ? count : std::min(count, maxConcurrent);
    auto worker = [](std::shared_ptr<Shared> state) -> boost::asio::awaitable<void> {
        for (;;) {
            if (isCancelled(co_await boost::asio::this_coro::cancellation_state))
                co_return;
            const std::size_t index = state->next.fetch_add(1);
            if (index >= state->tasks.size())
                co_return;
            try {
                state->results[index].value.emplace(co_await std::move(state->tasks[index]));
            } catch (...) {
                state->results[index].error = std::current_exception();
            }
        }
    };

    auto executor = co_await boost::asio::this_coro::executor;
    using Operation = decltype(boost::asio::co_spawn(executor, worker(shared), boost::asio::deferred));
    std::vector<Operation> operations;
    operations.reserve(workers);
    for (std::size_t i = 0; i < workers; ++i)
        operations.push_back(boost::asio::co_spawn(executor, worker(shared), boost::asio::deferred));

    co_await boost::asio::experimental::make_parallel_group(std::move(operations))
        .async_wait(boost::asio::experimental::wait_for_all(), boost::asio::use_awaitable);
    co_return std::move(shared->results);
}

} // namespace dorvane::async
