/*
 * Checks how an exec session turns WebSocket messages into output, error and exit events, and how
 * it frames what is typed into it. The first tests need no server; the protocol tests script raw
 * frames from a local server, to reach cases such as a split status or a broken connection; the
 * last group runs commands and a shell on the test API server. In nearly all of them a connected
 * socket is handed to a session, and `read` pulls the session's events into a Transcript. That
 * transcript can be passed back in to carry on from where the last read stopped.
 */
#include "Dorvane/streaming/ExecSession.h"

#include "Dorvane/client/DynamicClientError.h"
#include "Dorvane/client/HttpClientError.h"
#include "tests/Dorvane/client/ClientTestSupport.h"
#include "tests/Dorvane/streaming/ExecPodFixture.h"
#include "tests/Dorvane/streaming/LocalWebSocketServer.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/beast/core/buffers_to_string.hpp>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using dorvane::streaming::ExecError;
using dorvane::streaming::ExecEvent;
using dorvane::streaming::ExecExitStatus;
using dorvane::streaming::ExecSession;
using dorvane::streaming::KubeWebSocket;
using dorvane::streaming::WebSocketError;
using streamingtest::LocalWebSocketServer;
using testing::ElementsAre;
using testing::HasSubstr;

namespace {

namespace asio = boost::asio;
namespace websocket = boost::beast::websocket;
using namespace std::chrono_literals;

// The upgrade has finished by the time this returns, so the subprotocol is settled before a
// session is built on the socket. A failed connect comes out as an exception from here.
std::shared_ptr<KubeWebSocket> open(const dorvane::kube::ClientConfiguration& config, std::string path,
                                    KubeWebSocket::QueryItems query, std::vector<std::string> protocols)
{
    return std::make_shared<KubeWebSocket>(clienttest::run(
        KubeWebSocket::connect(config, std::move(path), std::move(query), std::move(protocols))));
}

// The events up to the end of the stream, output of one kind joined; "exit: <description>" last.
struct Transcript {
    // Pieces are joined because one write by the command may arrive as several events; tests
    // compare the text, not how it was cut.
    std::string output;
    std::string errorOutput;
    // Keeps the order between the kinds, which the joined strings lose.
    std::vector<ExecEvent> events;
    // Stays empty when reading stopped at a marker, before any exit event was seen.
    std::optional<ExecExitStatus> exit;
};

// Reads events until `until` is in the output (or the end when empty).
Transcript read(ExecSession& session, Transcript transcript = {}, const std::string& until = "")
{
    // The coroutine gets everything as parameters, which its own frame holds, so the event stream
    // stays alive across each suspension.
    return clienttest::run([](std::shared_ptr<dorvane::streaming::ExecEventStream> events, Transcript transcript,
                              std::string until) -> asio::awaitable<Transcript> {
        // The search covers the whole joined output, so a marker split over two events is still
        // found. It also covers what earlier calls collected: a marker already in the transcript
        // returns at once without reading, so each call needs text that has not appeared yet.
        while (until.empty() || transcript.output.find(until) == std::string::npos) {
            auto event = co_await events->next();
            // An empty result is the normal end of the stream. A failed connection throws from
            // `next()` instead, and the transcript gathered so far is lost to the caller.
            if (!event)
                break;
            transcript.events.push_back(*event);
            if (event->kind == ExecEvent::Kind::standardOutput)
                transcript.output += event->bytes;
            else if (event->kind == ExecEvent::Kind::standardError)
                transcript.errorOutput += event->bytes;
            else
                transcript.exit = event->status;
        }
        co_return transcript;
    }(session.events(), std::move(transcript), until));
}

// Pins down both the parsing of the status and the order in which its description is chosen:
// success, then the exit code, then the message, then the fixed text for a missing status.
TEST(ExecExitStatus, ReadsTheStatusChannel)
{
    struct Case {
        std::string bytes;
        ExecExitStatus expected;
        std::string description;
    };
    // An unfinished object, completed by each case with its own "details". The message says 137
    // throughout, so a case that yields 2 or -1 shows that the code comes from the causes and not
    // from the message.
    const std::string nonZero = R"({"status":"Failure","message":"exit code 137","reason":"NonZeroExitCode",)";
    // The word "Success" must match in case: "success" counts as a failure. Only the first cause
    // with the reason "ExitCode" decides: the "5" has no reason and is passed over, "x" is not a
    // number, and the "3" after it is not tried, so no code results. A number too large for the
    // code also gives none, and the message is shown instead. A message that is not a string voids
    // the whole status.
    const std::vector<Case> cases = {
        {"", {}, "connection closed without exit status"},
        {"not json", {}, "connection closed without exit status"},
        {R"({"metadata":{},"status":"Success"})", {true, 0, std::nullopt}, "exit 0"},
        {R"({"status":"success","message":"hm"})", {false, std::nullopt, "hm"}, "hm"},
        {nonZero + R"("details":{"causes":[{"reason":"ExitCode","message":"137"}]}})", {false, 137, "exit code 137"},
         "exit 137"},
        {nonZero + R"("details":{"causes":[{"message":"5"},{"reason":"ExitCode","message":"x"},)"
                   R"({"reason":"ExitCode","message":"3"}]}})",
         {false, std::nullopt, "exit code 137"}, "exit code 137"},
        {nonZero + R"("details":{"causes":[{"reason":"ExitCode","message":"+2"}]}})", {false, 2, "exit code 137"},
         "exit 2"},
        {nonZero + R"("details":{"causes":[{"reason":"ExitCode","message":"-1"}]}})", {false, -1, "exit code 137"},
         "exit -1"},
        {nonZero + R"("details":{"causes":[{"reason":"ExitCode","message":"99999999999999999999"}]}})",
         {false, std::nullopt, "exit code 137"}, "exit code 137"},
        {nonZero + R"("details":{"causes":[]}})", {false, std::nullopt, "exit code 137"}, "exit code 137"},
        {R"({"status":"Failure","reason":"InternalError"})", {false, std::nullopt, std::nullopt},
         "connection closed without exit status"},
        {R"({"status":"Failure","message":7})", {}, "connection closed without exit status"},
    };
    for (const auto& c : cases) {
        auto status = dorvane::streaming::execExitStatusOf(c.bytes);
        EXPECT_EQ(status, c.expected) << c.bytes;
        EXPECT_EQ(status.description(), c.description) << c.bytes;
    }
}

// The names are checked while the request is built, so a bad one throws before there is any
// connection.
TEST(ExecSessionRequest, ANameThatIsNotOnePathSegmentGivesNoShellRequest)
{
    struct Case {
        std::string namespaceName;
        std::string pod;
        std::string shown;
    };
    // Each name would change which resource the path points to: ".." climbs a level, slashes add
    // segments, and an empty name leaves "//". The error shows the path with the names as given,
    // neither escaped nor normalised.
    for (const auto& c : {Case{"..", "web", "/api/v1/namespaces/../pods/web/exec"},
                          Case{"default", "web/../../x", "/api/v1/namespaces/default/pods/web/../../x/exec"},
                          Case{"default", "", "/api/v1/namespaces/default/pods//exec"}}) {
        try {
            ExecSession::shellRequest(c.namespaceName, c.pod, "app");
            ADD_FAILURE() << c.shown;
        } catch (const dorvane::client::DynamicClientError& error) {
            EXPECT_EQ(error.description(), "Could not build request URL for " + c.shown);
        }
    }
}

// The first byte of every message is its channel. The server first records what the client sends,
// then plays a fixed list of frames that mixes useful, empty, unknown and split ones.
TEST(ExecSessionProtocol, SplitsPayloadsByChannelAndFramesWhatItSends)
{
    LocalWebSocketServer server(
        [](LocalWebSocketServer& self, LocalWebSocketServer::Socket& socket, const LocalWebSocketServer::Request& request)
            -> asio::awaitable<void> {
            // The server picks the client's second choice, so the session has to go by what was
            // negotiated and not by what it offered first.
            co_await LocalWebSocketServer::accept(socket, request, "v4.channel.k8s.io");
            socket.binary(true);
            // One read for each of the two writes and the resize below. With fewer messages the
            // server would wait here and never send its frames.
            for (int i = 0; i < 3; ++i) {
                boost::beast::flat_buffer buffer;
                co_await socket.async_read(buffer, asio::use_awaitable);
                self.note(boost::beast::buffers_to_string(buffer.data()));
            }
            // Only some of these may become events. A lone channel byte, channel 9, a message
            // without even a channel byte, and channel 0 coming from the server are all dropped.
            // The status arrives in two halves that are valid JSON only when joined. Output sent
            // after the status must still be delivered. The explicit length on "\0in" is needed
            // because the text starts with a zero byte.
            for (std::string payload : {std::string("\1"), std::string("\1out"), std::string("\2err"),
                                        std::string("\x09x"), std::string(), std::string("\0in", 3),
                                        std::string("\3{\"status\":\"Fail"),
                                        std::string("\3ure\",\"reason\":\"NonZeroExitCode\",\"details\":"
                                                    "{\"causes\":[{\"reason\":\"ExitCode\",\"message\":\"2\"}]}}"),
                                        std::string("\1more")})
                co_await socket.async_write(asio::buffer(payload), asio::use_awaitable);
            co_await socket.async_close(websocket::close_code::normal, asio::use_awaitable);
        });
    dorvane::kube::ClientConfiguration config;
    config.server = server.url();
    ExecSession session(open(config, "/api/v1/namespaces/a/pods/b/exec", {}, {"v5.channel.k8s.io", "v4.channel.k8s.io"}));
    EXPECT_FALSE(session.supportsHalfClose());
    // Empty input is still sent, as a frame holding just the channel byte.
    session.write("");
    session.write("ls\n");
    session.resize(80, 24);
    // Waiting for all three notes shows the frames arrived in the order of the calls. The lengths
    // are given because a plain literal would end at its leading zero byte.
    EXPECT_THAT(server.waitForNotes(3), ElementsAre(std::string("\0", 1), std::string("\0ls\n", 4),
                                                     std::string("\4{\"Width\":80,\"Height\":24}")));
    auto transcript = read(session);
    // The exit comes last although the status was received before "more": it is reported once the
    // stream has ended, not when the status arrives.
    EXPECT_THAT(transcript.events,
                ElementsAre(ExecEvent::output("out"), ExecEvent::errorOutput("err"), ExecEvent::output("more"),
                            ExecEvent::exited({false, 2, std::nullopt})));
    EXPECT_EQ(transcript.exit->description(), "exit 2");
}

// A dropped connection must be told apart from a command that ended, even when a complete success
// status came before the break.
TEST(ExecSessionProtocol, AConnectionThatBreaksEndsTheEventsWithItsErrorAndNoExit)
{
    LocalWebSocketServer server([](LocalWebSocketServer::Socket& socket, const LocalWebSocketServer::Request& request)
                                    -> asio::awaitable<void> {
        co_await LocalWebSocketServer::accept(socket, request, "v5.channel.k8s.io");
        socket.binary(true);
        for (std::string payload : {std::string("\1partial"), std::string("\3{\"status\":\"Success\"}")})
            co_await socket.async_write(asio::buffer(payload), asio::use_awaitable);
        // The TCP connection goes down without a WebSocket close frame, so the client's pending
        // read fails instead of seeing an orderly end.
        boost::beast::get_lowest_layer(socket).socket().shutdown(asio::ip::tcp::socket::shutdown_both);
        boost::beast::get_lowest_layer(socket).close();
    });
    dorvane::kube::ClientConfiguration config;
    config.server = server.url();
    ExecSession session(open(config, "/x", {}, {"v5.channel.k8s.io"}));
    EXPECT_TRUE(session.supportsHalfClose());
    Transcript transcript;
    try {
        transcript = read(session);
        ADD_FAILURE() << "the events ended normally";
    } catch (const dorvane::client::HttpClientError& error) {
        EXPECT_THAT(error.description(), HasSubstr("failed while reading"));
    }
    EXPECT_FALSE(transcript.exit);
}

// A server that floods the status channel: the session must cut it off, not hold it all.
TEST(ExecSessionProtocol, AStatusBeyondItsBoundClosesTheConnectionWithAClearError)
{
    // 32 frames of 1 MiB each, far more than the 1048576 bytes that the session accepts as a
    // status.
    constexpr int frames = 32;
    LocalWebSocketServer server(
        [](LocalWebSocketServer& self, LocalWebSocketServer::Socket& socket, const LocalWebSocketServer::Request& request)
            -> asio::awaitable<void> {
            co_await LocalWebSocketServer::accept(socket, request, "v5.channel.k8s.io");
            socket.binary(true);
            // After the channel byte the frame holds exactly 1048576 bytes, which is the bound
            // itself, so the second frame is the one that goes over it.
            const std::string payload = "\3" + std::string(1024 * 1024, ' ');
            int written = 0;
            for (; written < frames; ++written) {
                // A failed write is expected here. Taking the error as a value lets the loop end
                // and the count below still be noted; an exception would skip the note.
                auto [error, size] = co_await socket.async_write(asio::buffer(payload), asio::as_tuple(asio::use_awaitable));
                (void)size;
                if (error)
                    break;
            }
            self.note(std::to_string(written));
        });
    dorvane::kube::ClientConfiguration config;
    config.server = server.url();
    ExecSession session(open(config, "/x", {}, {"v5.channel.k8s.io"}));
    Transcript transcript;
    try {
        transcript = read(session);
        ADD_FAILURE() << "the events ended normally";
    } catch (const ExecError& error) {
        EXPECT_EQ(error.kind(), ExecError::Kind::statusTooLarge);
        EXPECT_EQ(error.description(),
                  "The server sent an exec status of more than 1048576 bytes; the connection was closed.");
    }
    EXPECT_FALSE(transcript.exit);
    // The connection was closed under the server's writes, long before it had sent them all.
    const auto notes = server.waitForNotes(1);
    // Asserted first because the next line indexes into the notes.
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_LT(std::stoi(notes[0]), frames);
}

// Against the test API server's exec subresource and its scripted shell.
class ExecSessionTest : public streamingtest::ExecPodFixture {
protected:
    // Each word of the command becomes its own "command" item, in order, so arguments with spaces
    // stay whole. Neither stdin nor a terminal is asked for, which is why the expected output has
    // plain "\n" line ends, unlike the shell's "\r\n".
    std::shared_ptr<KubeWebSocket> openCommand(std::vector<std::string> command)
    {
        KubeWebSocket::QueryItems query;
        for (auto& word : command)
            query.emplace_back("command", std::move(word));
        query.insert(query.end(), {{"container", "app"}, {"stdout", "true"}, {"stderr", "true"}});
        return open(config, "/api/v1/namespaces/default/pods/web/exec", std::move(query),
                    {ExecSession::v5Protocol, ExecSession::v4Protocol});
    }
};

// Runs the same commands under both protocol versions, since only the support for half-closing may
// differ between them.
TEST_F(ExecSessionTest, RunsACommandAndReportsHowItEnded)
{
    struct Case {
        std::vector<std::string> command;
        std::string output;
        std::string errorOutput;
        std::string exit;
    };
    const std::vector<Case> cases = {
        {{"echo", "hello"}, "hello\n", "", "exit 0"},
        {{"sh", "-c", "echo hello; exit 3"}, "hello\n", "", "exit 3"},
        {{"sh", "-c", "nosuch"}, "", "sh: nosuch: not found\n", "exit 127"},
    };
    for (auto protocol : {kubetest::ExecProtocol::v5, kubetest::ExecProtocol::v4}) {
        // Has to be set before the command is opened, because the server makes its choice during
        // the upgrade.
        server.setExecProtocol(protocol);
        for (const auto& c : cases) {
            ExecSession session(openCommand(c.command));
            EXPECT_EQ(session.supportsHalfClose(), protocol == kubetest::ExecProtocol::v5);
            auto transcript = read(session);
            EXPECT_EQ(transcript.output, c.output);
            EXPECT_EQ(transcript.errorOutput, c.errorOutput);
            ASSERT_TRUE(transcript.exit);
            EXPECT_EQ(transcript.exit->description(), c.exit);
        }
    }
    // The program itself cannot be started here, whereas in the "nosuch" case above a shell starts
    // and reports 127. The description is then the server's message, with no exit code to show.
    ExecSession missing(openCommand({"nosuch"}));
    EXPECT_THAT(read(missing).exit->description(), HasSubstr("executable file not found"));
}

// The upgrade itself succeeds without a subprotocol; it is the session's constructor that refuses
// it.
TEST_F(ExecSessionTest, AServerThatChoosesNoSubprotocolIsRefused)
{
    server.setExecProtocol(kubetest::ExecProtocol::none);
    auto socket = openCommand({"echo", "hi"});
    try {
        ExecSession session(socket);
        FAIL() << "a session was made";
    } catch (const ExecError& error) {
        EXPECT_EQ(error.description(),
                  "Server negotiated unsupported exec subprotocol <none> \u2014 expected v5/v4.channel.k8s.io");
    }
    // The test keeps its own pointer to the socket, so it can see that the refused session left
    // the socket closed and not merely unused.
    EXPECT_THROW(socket->send("x"), WebSocketError);
}

// Input lines end in "\r", the byte that the Enter key sends on a terminal. Each step waits for
// the next prompt before typing on, so the shell is idle when it gets the input.
TEST_F(ExecSessionTest, TypesIntoAShellResizesItAndReportsItsExit)
{
    auto session = openShell();
    EXPECT_TRUE(session->supportsHalfClose());
    auto transcript = read(*session, {}, "$ ");
    session->write("echo typed here\r");
    // The prompt is part of the marker so that an echo of the typed line does not match: that echo
    // would be followed by the command's output, not by a prompt.
    transcript = read(*session, std::move(transcript), "typed here\r\n$ ");
    session->resize(100, 30);
    session->write("stty size\r");
    // `resize` takes columns first while `stty size` prints rows first, so 100 by 30 reads back as
    // "30 100".
    transcript = read(*session, std::move(transcript), "30 100\r\n$ ");
    session->write("exit 3\r");
    // Without a marker this reads on to the end of the stream, where the exit event is.
    transcript = read(*session, std::move(transcript));
    ASSERT_TRUE(transcript.exit);
    EXPECT_EQ(transcript.exit->description(), "exit 3");
    EXPECT_EQ(transcript.exit->code, 3);
}

// Closing from this side still ends the events in order: the stream finishes with an exit that
// carries no status, and does not throw.
TEST_F(ExecSessionTest, ClosingEndsTheShellWithoutAnExitStatus)
{
    auto session = openShell();
    auto transcript = read(*session, {}, "$ ");
    session->close();
    // A second close must do nothing, not throw.
    session->close();
    EXPECT_THROW(session->write("echo late\r"), WebSocketError);
    EXPECT_THROW(session->resize(1, 1), WebSocketError);
    transcript = read(*session, std::move(transcript));
    ASSERT_TRUE(transcript.exit);
    EXPECT_EQ(transcript.exit->description(), "connection closed without exit status");
}

// The event stream is shared and may outlive its session; whoever still reads it must get an end
// instead of waiting forever.
TEST_F(ExecSessionTest, ReleasingTheSessionStillEndsItsEventsWithAnExit)
{
    auto session = openShell();
    read(*session, {}, "$ ");
    auto events = session->events();
    // Drops the test's only pointer to the session while `events` keeps the stream alive.
    session.reset();
    auto last = clienttest::run([](std::shared_ptr<dorvane::streaming::ExecEventStream> events)
                                    -> asio::awaitable<std::optional<ExecEvent>> {
        std::optional<ExecEvent> last;
        // Keeps just the latest event, so the checks below also prove that the exit is the final
        // one and nothing follows it.
        while (auto event = co_await events->next())
            last = std::move(event);
        co_return last;
    }(events));
    ASSERT_TRUE(last);
    EXPECT_EQ(last->kind, ExecEvent::Kind::exit);
    EXPECT_EQ(last->status.description(), "connection closed without exit status");
}

} // namespace
