// Running client coroutines to completion in tests, and clients for the test API server.
#pragma once

#include "Dorvane/client/DynamicClient.h"
#include "tests/support/TestApiServer.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>

#include <exception>
#include <optional>

namespace clienttest {

// Runs `task` on a private io_context standing in for the main thread and returns its result.
template <typename T>
T run(boost::asio::awaitable<T> task)
{
    boost::asio::io_context io;
    std::optional<T> result;
    std::exception_ptr failure;
    boost::asio::co_spawn(io, std::move(task), [&](std::exception_ptr e, T value) {
        failure = e;
        if (!e)
            result = std::move(value);
    });
    io.run();
    if (failure)
        std::rethrow_exception(failure);
    return std::move(*result);
}

inline void run(boost::asio::awaitable<void> task)
{
    boost::asio::io_context io;
    std::exception_ptr failure;
    boost::asio::co_spawn(io, std::move(task), [&](std::exception_ptr e) { failure = e; });
    io.run();
    if (failure)
        std::rethrow_exception(failure);
}

// The description of what `task` throws, or "no error".
template <typename T>
std::string failureOf(boost::asio::awaitable<T> task)
{
    try {
        run(std::move(task));
    } catch (const dorvane::client::DynamicClientError& e) {
        return e.description();
    } catch (const dorvane::client::TransportFailure& e) {
        return e.description();
    } catch (const std::exception& e) {
        return std::string("other: ") + e.what();
    }
    return "no error";
}

inline dorvane::kube::ClientConfiguration tokenConfig(const kubetest::TestApiServer& server, std::string suffix = "")
{
    dorvane::kube::ClientConfiguration config;
    config.server = server.url() + suffix;
    config.certificateAuthorityPem = server.credentials().caPem;
    config.authentication = dorvane::kube::auth::Bearer{server.credentials().token};
    return config;
}

} // namespace clienttest
