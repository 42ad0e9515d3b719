// Running a test's io_context, which stands in for the main thread, in short slices.
#pragma once

#include <boost/asio/io_context.hpp>

#include <gtest/gtest.h>

#include <chrono>

namespace dorvane::testing {

// Runs `io` until `done` holds; a generous bound keeps a broken test from hanging. Returns `done()`.
template <typename Predicate>
bool runUntil(boost::asio::io_context& io, Predicate done,
              std::chrono::steady_clock::duration bound = std::chrono::seconds(30))
{
    // Each answer is asked once: a condition on state another thread changes may hold in the loop and
    // not on a second asking.
    const auto limit = std::chrono::steady_clock::now() + bound;
    for (;;) {
        if (done())
            return true;
        if (std::chrono::steady_clock::now() >= limit)
            return false;
        io.restart();
        io.run_for(std::chrono::milliseconds(5));
    }
}

// Runs `io` for a while, for checks that something does not happen.
inline void runFor(boost::asio::io_context& io, std::chrono::steady_clock::duration duration)
{
    const auto limit = std::chrono::steady_clock::now() + duration;
    while (std::chrono::steady_clock::now() < limit) {
        io.restart();
        io.run_for(std::chrono::milliseconds(5));
    }
}

// Runs `io` until no work is outstanding on it, within `bound`; returns whether it got there. A thread
// that handed a completion over to `io` still holds an executor of it (counted as work) for a moment
// after the completion ran, so a loop is settled before it goes, once what ran on it has gone;
// otherwise that thread touches a destroyed loop.
inline bool settle(boost::asio::io_context& io, std::chrono::steady_clock::duration bound = std::chrono::seconds(10))
{
    const auto limit = std::chrono::steady_clock::now() + bound;
    do {
        io.restart();
        io.run_for(std::chrono::milliseconds(5));
    } while (!io.stopped() && std::chrono::steady_clock::now() < limit);
    return io.stopped();
}

// Settles a fixture's loop as the fixture goes. Declared after the loop (and its main executor) and
// before everything that runs on it, it goes after all of that and before the loop.
class SettleOnExit {
public:
    explicit SettleOnExit(boost::asio::io_context& io) : io_(io) {}
    ~SettleOnExit() { EXPECT_TRUE(settle(io_)) << "work on the test's loop outlived the fixture"; }
    SettleOnExit(const SettleOnExit&) = delete;
    SettleOnExit& operator=(const SettleOnExit&) = delete;

private:
    boost::asio::io_context& io_;
};

// Runs every ready handler of `io` without waiting.
inline void drain(boost::asio::io_context& io)
{
    for (int round = 0; round < 1000; ++round) {
        io.restart();
        if (io.poll() == 0)
            return;
    }
}

} // namespace dorvane::testing
