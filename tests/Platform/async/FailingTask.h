// A task that fails once it has been suspended, as a request does when its connection drops.
#pragma once

#include "Platform/async/Sleep.h"

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <stdexcept>
#include <string>

namespace dorvane::testing {

inline boost::asio::awaitable<void> failAfterAWait(std::string reason)
{
    co_await async::sleepFor(std::chrono::milliseconds(1));
    throw std::runtime_error(reason);
}

} // namespace dorvane::testing
