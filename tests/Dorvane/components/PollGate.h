// A polling loop's wait between rounds, under the test's control: each wait ends only when the test
// lets one more round go (or the task is cancelled).
#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <chrono>
#include <functional>
#include <memory>

namespace dorvane::testing {

struct PollGate {
    int waits = 0;    // rounds that have ended and now wait
    int released = 0; // waits the test has let go

    using Sleep = std::function<boost::asio::awaitable<void>(std::chrono::steady_clock::duration)>;

    static Sleep sleep(std::shared_ptr<PollGate> gate)
    {
        return [gate](std::chrono::steady_clock::duration) -> boost::asio::awaitable<void> {
            const int mine = ++gate->waits;
            boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor);
            while (gate->released < mine) {
                timer.expires_after(std::chrono::milliseconds(2));
                co_await timer.async_wait(boost::asio::use_awaitable);
            }
        };
    }
};

} // namespace dorvane::testing
