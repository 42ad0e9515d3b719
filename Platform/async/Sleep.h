// Suspends the calling coroutine; cancellation ends the sleep early with operation_aborted.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <chrono>

namespace dorvane::async {

inline boost::asio::awaitable<void> sleepFor(std::chrono::steady_clock::duration duration)
{
    boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor, duration);
    co_await timer.async_wait(boost::asio::use_awaitable);
}

// True once the running coroutine's owner has asked it to stop. Retry loops and catch blocks
// check it before touching their owner again:
//     if (isCancelled(co_await boost::asio::this_coro::cancellation_state)) co_return;
// (A helper coroutine cannot do this: awaiting anything after cancellation throws.)
inline bool isCancelled(const boost::asio::cancellation_state& state)
{
    return state.cancelled() != boost::asio::cancellation_type::none;
}

} // namespace dorvane::async
