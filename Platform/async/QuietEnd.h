// Asio 1.81's co_spawn awaits once more after a body that ended without ever suspending. When the
// task's cancellation has been emitted by then, that await throws outside every handler and escapes
// the loop's run. A body wrapped here ends with cancellation no longer thrown by awaits, so that last
// await passes; the body's own result or error reaches the completion unchanged.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/asio/this_coro.hpp>

#include <exception>
#include <optional>
#include <type_traits>

namespace dorvane::async {

template <typename T>
boost::asio::awaitable<T> quietEnd(boost::asio::awaitable<T> body)
{
    std::exception_ptr failure;
    if constexpr (std::is_void_v<T>) {
        try {
            co_await std::move(body);
        } catch (...) {
            failure = std::current_exception();
        }
        co_await boost::asio::this_coro::throw_if_cancelled(false);
        if (failure)
            std::rethrow_exception(failure);
    } else {
        std::optional<T> result;
        try {
            result.emplace(co_await std::move(body));
        } catch (...) {
            failure = std::current_exception();
        }
        co_await boost::asio::this_coro::throw_if_cancelled(false);
        if (failure)
            std::rethrow_exception(failure);
        co_return std::move(*result);
    }
}

} // namespace dorvane::async
