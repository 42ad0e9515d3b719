/*
 * Drives port forwards end to end: a local TCP client connects to a session's listener, the
 * session opens a pod stream to a test API server, and the tests check both the bytes and the
 * events. The fixture seeds a pod with an echo port and an HTTP port, starts sessions on one main
 * loop and follows each with an event log. Events arrive while that loop runs, so tests run it
 * until a condition holds before they look at the log. The error channel flood uses a scripted
 * WebSocket server instead, without the fixture.
 */
#include "Dorvane/streaming/PortForwardSession.h"

#include "Dorvane/streaming/PortForwardErrorText.h"
#include "tests/Dorvane/client/ClientTestSupport.h"
#include "tests/Dorvane/streaming/LocalWebSocketServer.h"
#include "tests/Dorvane/streaming/PortForwardTestSupport.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace dorvane::streaming;
using namespace pftest;
namespace forwardEvents = dorvane::streaming::PortForwardEvents;
using testing::HasSubstr;

namespace {

class PortForwardSessionTest : public testing::Test {
protected:
    PortForwardSessionTest()
    {
        server.seed(runningPod("default", "web-0"));
        server.setPortBackend("default", "web-0", 8080, kubetest::PortBackend::echo());
        server.setPortBackend("default", "web-0", 80, kubetest::PortBackend::http("hello from web\n"));
    }

    ~PortForwardSessionTest() override
    {
        // Every session is canceled before the loop runs, so they wind down together. Waiting
        // until each log has finished keeps session work from being left over when the loop and
        // the server are destroyed. A test that has already canceled its session gets a second
        // cancel here.
        for (auto& session : sessions)
            session->cancel();
        loop.runUntil([&] {
            for (auto& log : logs)
                if (!log->finished)
                    return false;
            return true;
        });
    }

    // A forward whose every connection goes to `target` (counting the resolves).
    std::shared_ptr<PortForwardSession> start(PortForwardTarget target, std::uint16_t localPort = 0)
    {
        // The lambda takes its own reference to the counter and a copy of the target, so it needs
        // nothing from this call's stack when a connection resolves later.
        auto counter = resolves;
        auto resolve = [target, counter]() -> boost::asio::awaitable<PortForwardTarget> {
            ++*counter;
            co_return target;
        };
        return start(std::move(resolve), localPort);
    }

    std::shared_ptr<PortForwardSession> start(PortForwardSession::Resolve resolve, std::uint16_t localPort = 0)
    {
        // Port 0 lets the system choose a free port, which tests read back through localPort(). A
        // failed start throws here, before anything is added to the two lists, so sessions[i] and
        // logs[i] belong together.
        auto session = loop.await(PortForwardSession::start(clienttest::tokenConfig(server), std::move(resolve), localPort));
        sessions.push_back(session);
        logs.push_back(EventLog::follow(loop, session));
        return session;
    }

    // Waits for at least `count` events; more may have arrived by the time it returns. `log` is
    // the index of the session in the order of starting.
    bool waitForEvents(std::size_t count, std::size_t log = 0)
    {
        return loop.runUntil([&] { return logs[log]->events.size() >= count; });
    }

    // Returns the live list, which grows as the loop runs, so read it again after waiting instead
    // of keeping references to its elements.
    const std::vector<PortForwardEvent>& eventsOf(std::size_t log = 0) const { return logs[log]->events; }

    // Members are destroyed in reverse order: logs and sessions go first, then the loop, and the
    // server last. Keep the server and the loop declared ahead of what runs on them.
    kubetest::TestApiServer server;
    MainLoop loop;
    std::shared_ptr<std::atomic<int>> resolves = std::make_shared<std::atomic<int>>(0);
    std::vector<std::shared_ptr<PortForwardSession>> sessions;
    std::vector<std::shared_ptr<EventLog>> logs;
};

const PortForwardTarget echoTarget{"default", "web-0", 8080};

TEST_F(PortForwardSessionTest, BytesEchoThroughTheForwardWithoutThePortPrefix)
{
    auto session = start(echoTarget);
    ASSERT_NE(session->localPort(), 0);

    LocalClient client(session->localPort());
    client.send("hello through the tunnel");
    // A port prefix that slipped through would come first: 0x90 0x1F for 8080.
    EXPECT_EQ(client.read(loop, 24), "hello through the tunnel");
    // Opening and resolving are the first two events of a connection, so their positions can be
    // checked exactly.
    ASSERT_TRUE(waitForEvents(2));
    EXPECT_EQ(eventsOf()[0], PortForwardEvent(forwardEvents::ConnectionOpened{}));
    EXPECT_EQ(eventsOf()[1], PortForwardEvent(forwardEvents::Resolved{echoTarget}));

    const auto request = server.requests().back();
    EXPECT_EQ(request.path, "/api/v1/namespaces/default/pods/web-0/portforward");
    EXPECT_EQ(request.rawQuery, "ports=8080");
    EXPECT_EQ(request.headers.at("sec-websocket-protocol"), "v4.channel.k8s.io");

    // Stopping with the connection open closes it first; Terminated(stopped) comes last, once.
    session->cancel();
    ASSERT_TRUE(loop.runUntil([&] { return logs[0]->finished; }));
    EXPECT_EQ(eventsOf().size(), 4u);
    EXPECT_EQ(eventsOf()[2], PortForwardEvent(forwardEvents::ConnectionClosed{}));
    EXPECT_EQ(eventsOf()[3], PortForwardEvent(forwardEvents::Terminated{PortForwardTermination::stopped()}));
    EXPECT_TRUE(logs[0]->failures().empty());
    // The 24 echoed bytes were read above, so an empty rest shows both that nothing extra was sent
    // and that the local connection has ended.
    EXPECT_EQ(client.readToEnd(loop), "");
}

TEST_F(PortForwardSessionTest, TwoConnectionsAtOnceHaveStreamsOfTheirOwn)
{
    auto session = start(echoTarget);
    LocalClient first(session->localPort());
    LocalClient second(session->localPort());
    first.send("first");
    second.send("second");
    // The second client is read first, so a forward that mixed up the streams or served them one
    // after the other would fail here.
    EXPECT_EQ(second.read(loop, 6), "second");
    EXPECT_EQ(first.read(loop, 5), "first");
    first.send(" again");
    EXPECT_EQ(first.read(loop, 6), " again");
    // The target is resolved once for each connection, not once for the session.
    EXPECT_EQ(*resolves, 2);
    EXPECT_EQ(server.openPortForwards(), 2u);
    EXPECT_EQ(logs[0]->count<forwardEvents::ConnectionOpened>(), 2u);
    EXPECT_EQ(logs[0]->count<forwardEvents::Resolved>(), 2u);
}

TEST_F(PortForwardSessionTest, ErrorChannelTextIsReportedOnceWhenTheStreamEnds)
{
    // The fixture sets no backend for port 9999, so the server answers on the error channel and
    // the client gets no data.
    auto session = start(PortForwardTarget{"default", "web-0", 9999});
    LocalClient client(session->localPort());
    EXPECT_EQ(client.readToEnd(loop), "");
    ASSERT_TRUE(loop.runUntil([&] { return logs[0]->count<forwardEvents::ConnectionClosed>() == 1; }));
    const auto failures = logs[0]->failures();
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_THAT(failures[0], testing::StartsWith("error forwarding port 9999 to pod web-0, uid "));
    // The server's port prefix on the error channel is not part of the text.
    EXPECT_EQ(failures[0].find('\x0f'), std::string::npos);
    EXPECT_EQ(eventsOf().back(), PortForwardEvent(forwardEvents::ConnectionClosed{}));
    // The listener keeps accepting.
    LocalClient next(session->localPort());
    ASSERT_TRUE(loop.runUntil([&] { return logs[0]->count<forwardEvents::ConnectionClosed>() == 2; }));
}

TEST_F(PortForwardSessionTest, HalfClosedLocalSideStillGetsTheWholeReply)
{
    auto session = start(PortForwardTarget{"default", "web-0", 80});
    LocalClient client(session->localPort());
    client.send("GET / HTTP/1.1\r\nHost: web\r\n\r\n");
    // The request is complete, but the reply has not been read yet. Ending the sending side must
    // not end the other direction, so both the status line and the body are checked below.
    client.shutdownSend();
    const auto reply = client.readToEnd(loop);
    EXPECT_THAT(reply, testing::StartsWith("HTTP/1.1 200 OK\r\n"));
    EXPECT_THAT(reply, testing::EndsWith("\r\n\r\nhello from web\n"));
    ASSERT_TRUE(loop.runUntil([&] { return logs[0]->count<forwardEvents::ConnectionClosed>() == 1; }));
    EXPECT_TRUE(logs[0]->failures().empty());
}

TEST_F(PortForwardSessionTest, HalfClosedLocalSideGetsAnEchoStillOnItsWay)
{
    auto session = start(echoTarget);
    LocalClient client(session->localPort());
    // The data is large enough that much of the echo can still be in transit when the client stops
    // sending; losing any of it makes the comparison fail.
    const std::string data(200000, 'e');
    client.send(data);
    client.shutdownSend();
    EXPECT_EQ(client.read(loop, data.size()), data);
}

// Bytes that differ chunk to chunk, so that a chunk delivered twice, dropped or out of order shows.
std::string patterned(std::size_t size)
{
    std::string data(size, '\0');
    // The first term repeats every 256 bytes, so alone it would make all 64 KiB blocks equal. The
    // second adds one after each 65521 bytes: byte 0 is 0, while byte 65536 is 1, and swapped
    // blocks differ.
    for (std::size_t i = 0; i < size; ++i)
        data[i] = char((i * 7 + i / 65521) & 0xff);
    return data;
}

TEST_F(PortForwardSessionTest, ALongStreamEchoesEveryByteInOrderWhileTheClientSendsAndReads)
{
    auto session = start(echoTarget);
    LocalClient client(session->localPort());
    // The extra 4321 bytes keep the size from being a multiple of a usual buffer size, so the last
    // chunk is a partial one.
    const auto data = patterned(6 * 1024 * 1024 + 4321);
    // Sending needs its own thread: if all of it went out before the first read, the echo would
    // fill the buffers and both sides would wait for each other.
    std::thread sender([&] { client.send(data); });
    const auto echoed = client.read(loop, data.size());
    sender.join();
    EXPECT_EQ(echoed.size(), data.size());
    // Compared inside EXPECT_TRUE so that a mismatch does not print megabytes of data.
    EXPECT_TRUE(echoed == data) << "the echo differs from what was sent";
    EXPECT_TRUE(logs[0]->failures().empty());
}

// A client that sends without reading fills the queues and buffers on the way until the pod stream
// stands still in both directions; stopping must still end the connection.
TEST_F(PortForwardSessionTest, StoppingEndsAConnectionThatSendsWithoutReading)
{
    auto session = start(echoTarget);
    LocalClient client(session->localPort());
    // One byte there and back proves that the pod stream is up before the flood starts.
    client.send("x");
    EXPECT_EQ(client.read(loop, 1), "x");
    std::atomic<std::size_t> sent = 0;
    std::atomic<bool> sending = true;
    std::thread sender([&] {
        const std::string chunk(64 * 1024, 's');
        try {
            for (;;) {
                client.send(chunk);
                sent += chunk.size();
            }
        } catch (const std::runtime_error&) {
            // the forward closed the connection
        }
        sending = false;
    });
    // The second condition ends the wait if the connection closes early, when `sent` would stop
    // growing short of 1 MiB.
    ASSERT_TRUE(loop.runUntil([&] { return sent >= 1024 * 1024 || !sending; }));
    session->cancel();
    EXPECT_TRUE(loop.runUntil([&] { return logs[0]->finished; }));
    EXPECT_EQ(eventsOf().back(), PortForwardEvent(forwardEvents::Terminated{PortForwardTermination::stopped()}));
    EXPECT_TRUE(logs[0]->failures().empty());
    // The result is taken before shutdownSend(), which itself can release the sender; otherwise
    // the test's own cleanup would pass for the forward closing the connection.
    const bool closed = loop.runUntil([&] { return !sending; });
    client.shutdownSend(); // lets a sender still blocked go
    sender.join();
    EXPECT_TRUE(closed) << "the local connection was left open";
}

TEST_F(PortForwardSessionTest, LocalResetIsNotReportedAsAFailure)
{
    auto session = start(echoTarget);
    {
        LocalClient client(session->localPort());
        client.send("ping");
        EXPECT_EQ(client.read(loop, 4), "ping");
        // These bytes leave traffic in both directions when the reset comes, so the forward meets
        // it with work in progress.
        client.send("unread by anyone");
        client.reset();
    }
    ASSERT_TRUE(loop.runUntil([&] { return logs[0]->count<forwardEvents::ConnectionClosed>() == 1; }));
    EXPECT_TRUE(logs[0]->failures().empty()) << logs[0]->failures().front();
}

TEST_F(PortForwardSessionTest, FailedResolveFailsOnlyThatConnection)
{
    auto calls = std::make_shared<std::atomic<int>>(0);
    auto session = start([calls]() -> boost::asio::awaitable<PortForwardTarget> {
        // The post-increment makes only the first call throw; the second sees 1 and returns the
        // target. The shared counter keeps that order even if the function is copied.
        if ((*calls)++ == 0)
            throw std::runtime_error("No ready pod is backing service web right now.");
        co_return echoTarget;
    });
    {
        LocalClient refused(session->localPort());
        EXPECT_EQ(refused.readToEnd(loop), "");
    }
    // Three events and no Resolved among them: a failed resolve goes from opened to failed to
    // closed.
    ASSERT_TRUE(waitForEvents(3));
    EXPECT_EQ(eventsOf()[0], PortForwardEvent(forwardEvents::ConnectionOpened{}));
    EXPECT_EQ(eventsOf()[1], PortForwardEvent(forwardEvents::ConnectionFailed{"No ready pod is backing service web right now."}));
    EXPECT_EQ(eventsOf()[2], PortForwardEvent(forwardEvents::ConnectionClosed{}));

    LocalClient client(session->localPort());
    client.send("works");
    EXPECT_EQ(client.read(loop, 5), "works");
}

TEST_F(PortForwardSessionTest, DeclinedUpgradeIsTheConnectionsFailure)
{
    // No pod of this name was seeded, so the server answers the upgrade request with 404.
    auto session = start(PortForwardTarget{"default", "gone", 8080});
    LocalClient client(session->localPort());
    EXPECT_EQ(client.readToEnd(loop), "");
    ASSERT_TRUE(loop.runUntil([&] { return logs[0]->count<forwardEvents::ConnectionClosed>() == 1; }));
    ASSERT_EQ(logs[0]->failures().size(), 1u);
    EXPECT_THAT(logs[0]->failures()[0], testing::StartsWith("WebSocket upgrade declined: HTTP 404: "));
    // The expected text has a backslash before each quote, as inside a JSON string.
    EXPECT_THAT(logs[0]->failures()[0], HasSubstr("pods \\\"gone\\\" not found"));
}

TEST_F(PortForwardSessionTest, NameThatIsNotOnePathSegmentIsRefusedBeforeAnyRequest)
{
    auto session = start(PortForwardTarget{"default", "../secrets/x", 8080});
    // Cleared after the start, so that the empty list at the end speaks for this connection alone.
    server.clearRequests();
    LocalClient client(session->localPort());
    EXPECT_EQ(client.readToEnd(loop), "");
    ASSERT_TRUE(loop.runUntil([&] { return logs[0]->count<forwardEvents::ConnectionClosed>() == 1; }));
    ASSERT_EQ(logs[0]->failures().size(), 1u);
    EXPECT_EQ(logs[0]->failures()[0],
              "Could not build request URL for /api/v1/namespaces/default/pods/../secrets/x/portforward");
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(PortForwardSessionTest, KilledPodStreamClosesTheConnectionAndTheListenerStays)
{
    auto session = start(echoTarget);
    LocalClient client(session->localPort());
    client.send("x");
    EXPECT_EQ(client.read(loop, 1), "x");
    // The return value is the number of streams dropped, which confirms that the connection had
    // exactly one.
    EXPECT_EQ(server.killPortForwards(), 1u);
    EXPECT_EQ(client.readToEnd(loop), "");
    ASSERT_TRUE(loop.runUntil([&] { return logs[0]->count<forwardEvents::ConnectionClosed>() == 1; }));

    LocalClient again(session->localPort());
    again.send("y");
    EXPECT_EQ(again.read(loop, 1), "y");
}

// A pod stream the server drops is a failure to show, whether it was closed or reset, and whether a
// write to it was in flight or not: only a local client's reset goes unreported.
TEST_F(PortForwardSessionTest, APodStreamDroppedByTheServerIsReportedEitherWay)
{
    // All four rounds share one session, so closings and failures add up: after the third round
    // both counts must be 3.
    auto session = start(echoTarget);
    std::size_t closed = 0;
    for (const auto how : {kubetest::ConnectionDrop::close, kubetest::ConnectionDrop::reset}) {
        for (const bool sending : {false, true}) {
            LocalClient client(session->localPort());
            client.send("x");
            EXPECT_EQ(client.read(loop, 1), "x");
            // A client that sends without reading soon has a write to the pod stream waiting.
            std::atomic<std::size_t> sent = 0;
            std::thread sender;
            if (sending)
                sender = std::thread([&] {
                    const std::string chunk(64 * 1024, 's');
                    try {
                        // The cap of 64 MiB ends the thread even if the connection never closes.
                        for (; sent < 64 * 1024 * 1024; sent += chunk.size())
                            client.send(chunk);
                    } catch (const std::runtime_error&) {
                        // the forward closed the connection
                    }
                });
            // A quiet round passes at once. A sending round waits for 4 MiB to be accepted with
            // nothing read, so that the drop meets a stalled stream.
            ASSERT_TRUE(loop.runUntil([&] { return !sending || sent >= 4 * 1024 * 1024; }));
            EXPECT_EQ(server.killPortForwards(how), 1u);
            ++closed;
            ASSERT_TRUE(loop.runUntil([&] { return logs[0]->count<forwardEvents::ConnectionClosed>() == closed; }));
            client.shutdownSend(); // lets a sender still blocked go
            if (sender.joinable())
                sender.join();
            ASSERT_EQ(logs[0]->failures().size(), closed) << (sending ? "sending" : "quiet");
            EXPECT_THAT(logs[0]->failures().back(), testing::StartsWith("The WebSocket connection to "));
            // Closing the tunnel cancels whatever is still pending; the reported reason must be
            // the drop, not that cancellation.
            EXPECT_THAT(logs[0]->failures().back(), testing::Not(HasSubstr("canceled")));
        }
    }
}

TEST_F(PortForwardSessionTest, BusyPortFailsTheStartByItsErrorCode)
{
    boost::asio::io_context io;
    // This acceptor binds and listens on a free port and holds it until the test ends, so the
    // start below is certain to collide with it.
    boost::asio::ip::tcp::acceptor taken(io, {boost::asio::ip::make_address("127.0.0.1"), 0});
    const auto port = taken.local_endpoint().port();
    std::exception_ptr failure;
    try {
        loop.await(PortForwardSession::start(clienttest::tokenConfig(server),
                                             []() -> boost::asio::awaitable<PortForwardTarget> { co_return echoTarget; },
                                             port));
    } catch (...) {
        failure = std::current_exception();
    }
    ASSERT_TRUE(failure);
    EXPECT_TRUE(isAddressInUse(failure));
    EXPECT_EQ(portForwardErrorText(failure), "Address already in use");
}

// A server that floods the error channel: the tunnel is cut with a clear error instead of holding
// everything it sent.
TEST(PortForwardErrorChannel, TextBeyondItsBoundClosesTheConnectionWithAClearError)
{
    using streamingtest::LocalWebSocketServer;
    // 700 frames of 48 KiB come to about 33 MiB, far beyond the bound, so a server that manages to
    // write them all was never cut off.
    constexpr int frames = 700;
    // One frame is 49152 bytes and fits within 65536; a second would make 98304. The log therefore
    // holds exactly one frame of text before the error.
    constexpr std::size_t frameBytes = 48 * 1024;
    LocalWebSocketServer server(
        [](LocalWebSocketServer& self, LocalWebSocketServer::Socket& socket, const LocalWebSocketServer::Request& request)
            -> boost::asio::awaitable<void> {
            co_await LocalWebSocketServer::accept(socket, request, PortForwardSession::subprotocol);
            socket.binary(true);
            // The leading byte 1 selects the error channel.
            const std::string payload = "\1" + std::string(frameBytes, 'e');
            int written = 0;
            for (; written < frames; ++written) {
                // as_tuple returns the error as a value instead of throwing, so the loop can end
                // and the count still reaches note().
                auto [error, size] = co_await socket.async_write(boost::asio::buffer(payload),
                                                                 boost::asio::as_tuple(boost::asio::use_awaitable));
                (void)size;
                if (error)
                    break;
            }
            self.note(std::to_string(written));
        });
    MainLoop loop;
    dorvane::kube::ClientConfiguration config;
    config.server = server.url();
    auto session = loop.await(PortForwardSession::start(
        config, []() -> boost::asio::awaitable<PortForwardTarget> { co_return echoTarget; }, 0));
    auto log = EventLog::follow(loop, session);
    {
        LocalClient client(session->localPort());
        EXPECT_EQ(client.readToEnd(loop), "");
    }
    ASSERT_TRUE(loop.runUntil([&] { return log->count<forwardEvents::ConnectionClosed>() == 1; }));
    // What fitted is still the server's message; then the reason the tunnel was cut.
    EXPECT_THAT(log->failures(),
                testing::ElementsAre(std::string(frameBytes, 'e'),
                                     "The server sent more than 65536 bytes of error text for port 8080; the "
                                     "connection was closed."));
    // The script runs on the server's own thread and may notice the closed connection later than
    // the client does, so its note has to be waited for.
    const auto notes = server.waitForNotes(1);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_LT(std::stoi(notes[0]), frames);
    // Without the fixture's destructor, the test has to stop the session and run the loop to its
    // end itself.
    session->cancel();
    EXPECT_TRUE(loop.runUntil([&] { return log->finished; }));
}

TEST_F(PortForwardSessionTest, ListensOnLoopbackOnly)
{
    auto session = start(echoTarget);
    boost::asio::io_context io;
    boost::asio::ip::tcp::socket probe(io);
    boost::system::error_code error;
    // Any other local address of the machine is refused; 127.0.0.2 is loopback too but not bound.
    probe.connect({boost::asio::ip::make_address("127.0.0.2"), session->localPort()}, error);
    EXPECT_TRUE(error);
}

} // namespace
