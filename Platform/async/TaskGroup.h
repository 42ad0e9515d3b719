// Runs a set of child tasks in parallel and collects each one's result or error, in order.
#pragma once

#include "Platform/async/Sleep.h"

#include <boost/asio/associated_cancellation_slot.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <deque>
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
//
// The children run on the caller's executor, which runs its handlers in the order they were
// posted (the main loop, a network loop). A child's cancellation reaches it through a handler
// that its spawn posts; the group's signals outlive every such handler, because the caller resumes
// from a handler posted after the last child ended (a parallel group of the library frees them
// when its last child ends, and a cancellation still queued then touched freed memory).
template <typename T>
boost::asio::awaitable<std::vector<TaskResult<T>>> collectAll(std::vector<boost::asio::awaitable<T>> tasks,
                                                              std::size_t maxConcurrent = 0)
{
    struct Shared {
        std::vector<boost::asio::awaitable<T>> tasks;
        std::vector<TaskResult<T>> results;
        std::atomic<std::size_t> next{0};
        std::atomic<std::size_t> running{0};
        std::deque<boost::asio::cancellation_signal> signals; // one per worker

        void cancel(boost::asio::cancellation_type type)
        {
            if (running.load() == 0)
                return; // ended: the caller is about to resume, and nothing is left to stop
            for (auto& signal : signals)
                signal.emit(type);
        }
    };
    auto shared = std::make_shared<Shared>();
    shared->tasks = std::move(tasks);
    shared->results.resize(shared->tasks.size());
    if (shared->tasks.empty())
        co_return std::vector<TaskResult<T>>{};

    const std::size_t count = shared->tasks.size();
    const std::size_t workers = maxConcurrent == 0 ? count : std::min(count, maxConcurrent);
    shared->signals.resize(workers);
    shared->running = workers;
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
    co_await boost::asio::async_initiate<const boost::asio::use_awaitable_t<>, void()>(
        [&](auto handler) {
            auto slot = boost::asio::get_associated_cancellation_slot(handler);
            if (slot.is_connected())
                slot.assign([state = shared](boost::asio::cancellation_type type) { state->cancel(type); });
            auto resume = std::make_shared<decltype(handler)>(std::move(handler));
            for (std::size_t i = 0; i < workers; ++i) {
                boost::asio::co_spawn(
                    executor, worker(shared),
                    boost::asio::bind_cancellation_slot(
                        shared->signals[i].slot(), [state = shared, resume, executor](std::exception_ptr) {
                            if (state->running.fetch_sub(1) != 1)
                                return;
                            boost::asio::post(executor, [state, resume] {
                                auto caller = std::move(*resume);
                                caller();
                            });
                        }));
            }
        },
        boost::asio::use_awaitable);
    co_return std::move(shared->results);
}

} // namespace dorvane::async
