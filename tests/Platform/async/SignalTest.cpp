#include "Platform/async/Signal.h"

#include "tests/Platform/async/CapturedLog.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace asio = boost::asio;
using dorvane::testing::CapturedLog;

namespace {

// A slot that throws is one observer's fault: the others still hear of the change, and the
// coroutine that emitted goes on to its next step.
TEST(Signal, AThrowingSlotIsLoggedAndNeitherTheOtherSlotsNorTheEmitterStop)
{
    CapturedLog captured;
    dorvane::async::Signal<void(int)> changed;
    std::vector<std::string> calls;
    changed.connect([&](int value) { calls.push_back("first " + std::to_string(value)); });
    changed.connect([&](int) { throw std::runtime_error("view gone"); });
    changed.connect([&](int) { throw 42; });
    changed.connect([&](int value) { calls.push_back("last " + std::to_string(value)); });

    asio::io_context io;
    bool emitterWentOn = false;
    asio::co_spawn(
        io,
        [&]() -> asio::awaitable<void> {
            changed(1);
            co_await asio::post(io, asio::use_awaitable);
            changed(2);
            emitterWentOn = true;
        },
        asio::detached);
    io.run();

    EXPECT_TRUE(emitterWentOn);
    EXPECT_EQ(calls, (std::vector<std::string>{"first 1", "last 1", "first 2", "last 2"}));
    EXPECT_EQ(captured.lines, (std::vector<std::string>{
                                  "error a signal's slot ended with an error: view gone",
                                  "error a signal's slot ended with an unknown error",
                                  "error a signal's slot ended with an error: view gone",
                                  "error a signal's slot ended with an unknown error",
                              }));
}

} // namespace
