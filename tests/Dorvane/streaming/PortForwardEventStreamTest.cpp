#include "Dorvane/streaming/PortForwardEventStream.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>

#include <gtest/gtest.h>

#include <thread>

using namespace dorvane::streaming;
namespace asio = boost::asio;
namespace forwardEvents = PortForwardEvents;

namespace {

std::vector<PortForwardEvent> readAll(PortForwardEventStream& stream)
{
    asio::io_context io;
    std::vector<PortForwardEvent> read;
    asio::co_spawn(
        io,
        [&]() -> asio::awaitable<void> {
            while (auto event = co_await stream.next())
                read.push_back(std::move(*event));
        },
        asio::detached);
    io.run();
    return read;
}

// A reader's loop destroyed while it waits (a test's main loop ending, say) leaves nothing behind
// that a listener thread would post to; what comes later waits for the next reader.
TEST(PortForwardEventStream, AReaderWhoseLoopHasGoneIsNotWoken)
{
    PortForwardEventStream stream;
    {
        asio::io_context io;
        asio::co_spawn(
            io, [&]() -> asio::awaitable<void> { co_await stream.next(); }, asio::detached);
        io.poll();
    }
    std::thread listener([&] {
        stream.push(forwardEvents::ConnectionOpened{});
        stream.finish();
    });
    listener.join();
    EXPECT_EQ(readAll(stream), std::vector<PortForwardEvent>{forwardEvents::ConnectionOpened{}});
}

} // namespace
