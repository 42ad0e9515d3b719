// A stream read on a stream loop keeps its connection on that loop: it never takes a pooled
// connection of the shared group (whose reads would wake other threads), a later stream of the same
// loop reuses it, and an ordinary request may still take it, so that none is left over in the pool.
#include "Dorvane/client/DynamicClient.h"

#include "Platform/async/PinnedLoopGroup.h"
#include "tests/Dorvane/client/ClientTestSupport.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>

#include <gtest/gtest.h>

#include <string>
#include <thread>

using namespace dorvane::client;
using clienttest::run;
using clienttest::tokenConfig;
namespace asio = boost::asio;

namespace {

const std::string logPath = "/api/v1/namespaces/default/pods/web/log";

struct Read {
    std::string body;
    bool stayedOnTheLoop = true;
};

// Opens and reads the whole stream on `loop`, noting whether every read resumed there.
asio::awaitable<Read> readOn(DynamicClient client, asio::any_io_executor loop)
{
    auto response = co_await client.openStreamingResponseOn(loop, logPath, {}, "application/json");
    Read read;
    const auto thread = std::this_thread::get_id();
    while (auto chunk = co_await response.nextChunk()) {
        read.body += *chunk;
        read.stayedOnTheLoop = read.stayedOnTheLoop && std::this_thread::get_id() == thread;
    }
    co_return read;
}

} // namespace

TEST(StreamLoopConnection, AStreamOnAStreamLoopKeepsItsConnectionThere)
{
    kubetest::TestApiServer server;
    std::string body;
    for (int n = 1; n <= 20000; ++n)
        body += "log line " + std::to_string(n) + "\n";
    auto fault = kubetest::Fault::withStatus(200, body);
    fault.contentType = "text/plain";
    server.setFault(logPath, fault);
    DynamicClient client(tokenConfig(server));

    run(client.get("/api/v1/namespaces"));
    ASSERT_EQ(server.acceptedConnections(), 1u);

    auto loop = dorvane::async::PinnedLoopGroup::shared().next().get_executor();
    for (int stream = 1; stream <= 2; ++stream) {
        const Read read = asio::co_spawn(loop, readOn(client, loop), asio::use_future).get();
        EXPECT_EQ(read.body, body) << "stream " << stream;
        EXPECT_TRUE(read.stayedOnTheLoop) << "stream " << stream;
        // The first opens a connection of its own beside the idle one; the second reuses it.
        EXPECT_EQ(server.acceptedConnections(), 2u) << "stream " << stream;
    }

    // Ordinary requests take whichever connections are idle: nothing new is opened.
    for (int i = 0; i < 4; ++i)
        run(client.get("/api/v1/namespaces"));
    EXPECT_EQ(server.acceptedConnections(), 2u);
}
