// Runs one coroutine to its end on a fresh io_context and hands back its result or rethrows.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>

#include <exception>
#include <optional>

namespace dorvane::kube::testing {

template <typename T>
T runAwaitable(boost::asio::awaitable<T> task)
{
    boost::asio::io_context io;
    std::exception_ptr failure;
    std::optional<T> result;
    boost::asio::co_spawn(io, std::move(task), [&](std::exception_ptr e, T value) {
        failure = e;
        if (!e)
            result.emplace(std::move(value));
    });
    io.run();
    if (failure)
        std::rethrow_exception(failure);
    return std::move(*result);
}

} // namespace dorvane::kube::testing
