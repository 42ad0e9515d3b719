// Runs a coroutine on another executor (the event-loop group, say) and resumes the caller on its own,
// with the caller's cancellation carried over safely.
//
// Asio 1.81's co_spawn(other executor, ..., use_awaitable) forwards a cancellation by posting a raw
// pointer to a signal that dies when the child completes; a cancellation racing a completion then
// touches freed memory. Here the signal is shared by everything that can still emit on it, and it is
// only emitted on the child's own executor. That executor must be serial (a strand or a one-thread
// loop): on a loop run by several threads an emission could change the child's cancellation state
// while the child runs on another thread.
#pragma once

#include "Platform/async/QuietEnd.h"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/associated_cancellation_slot.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <exception>
#include <memory>

namespace dorvane::async {

template <typename T>
boost::asio::awaitable<T> runOn(boost::asio::any_io_executor executor, boost::asio::awaitable<T> body)
{
    namespace asio = boost::asio;
    auto signal = std::make_shared<asio::cancellation_signal>();
    // Named, not temporaries inside the co_await: GCC 12 destroys such temporaries twice.
    auto initiation = [signal, executor](auto handler, asio::awaitable<T> body) {
        auto slot = asio::get_associated_cancellation_slot(handler);
        if (slot.is_connected())
            slot.assign([signal, executor](asio::cancellation_type type) {
                asio::dispatch(executor, [signal, type] { signal->emit(type); });
            });
        asio::co_spawn(executor, quietEnd(std::move(body)),
                       asio::bind_cancellation_slot(signal->slot(), std::move(handler)));
    };
    auto operation = asio::async_initiate<decltype(asio::use_awaitable), void(std::exception_ptr, T)>(
        std::move(initiation), asio::use_awaitable, std::move(body));
    T result = co_await std::move(operation);
    co_return result;
}

} // namespace dorvane::async
