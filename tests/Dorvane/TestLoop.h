// Running a test's io_context, which stands in for the main thread, in short slices.
#pragma once

#include <boost/asio/io_context.hpp>

#include <chrono>

namespace dorvane::testing {

// Runs `io` until `done` holds; a generous bound keeps a broken test from hanging. Returns `done()`.
template <typename Predicate>
bool runUntil(boost::asio::io_context& io, Predicate done,
              std::chrono::steady_clock::duration bound = std::chrono::seconds(30))
{
    const auto limit = std::chrono::steady_clock::now() + bound;
    while (!done() && std::chrono::steady_clock::now() < limit) {
        io.restart();
        io.run_for(std::chrono::milliseconds(5));
    }
    return done();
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
