/*
 * Runs the TLS probe against small servers on the loopback interface and checks the captured
 * chain, the errors and the time limit. Each TestServer runs its io_context on its own thread
 * while the test thread drives the probe, so what the server records passes through ServerState,
 * under a mutex or in atomics. The server's Mode decides what a connection meets: a handshake, a
 * plain reply, a close or silence. The last tests need no server and check error texts and the
 * reading of status messages.
 */
#include "Dorvane/streaming/TLSWireProbe.h"

#include "tests/Platform/kube/RunAwaitable.h"
#include "tests/Platform/x509/TestCertificates.h"

#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <variant>

namespace asio = boost::asio;
namespace ssl = asio::ssl;
using asio::ip::tcp;
using dorvane::kube::testing::runAwaitable;
using dorvane::x509::testing::TestCertificate;
using namespace dorvane::streaming;
using namespace std::chrono_literals;
using ProbeError = TLSWireProbe::ProbeError;

namespace {

// How the in-test server treats a connection.
enum class Mode { tls, tlsDemandingClientCertificate, plainReply, closeAtOnce, silent };

// Written on the server's thread and read on the test's. The strings need the mutex; the counters
// are atomic, so they can be polled without it.
struct ServerState {
    std::mutex mutex;
    std::vector<std::string> serverNames; // the SNI of each handshake, "" for none
    std::atomic<int> applicationBytes{0}; // anything the client sent after the handshake
    std::atomic<int> endedConnections{0};
};

// The socket and the state are taken by value and live in the coroutine frame; the context is a
// reference to the TestServer's member.
asio::awaitable<void> serveTls(tcp::socket socket, ssl::context& context, std::shared_ptr<ServerState> state)
{
    ssl::stream<tcp::socket> stream(std::move(socket), context);
    boost::system::error_code error;
    // The error comes back as a code, so a failed handshake just ends this connection. It is not
    // counted in endedConnections.
    co_await stream.async_handshake(ssl::stream_base::server, asio::redirect_error(asio::use_awaitable, error));
    if (error)
        co_return;
    char buffer[256];
    for (;;) {
        const auto read =
            co_await stream.async_read_some(asio::buffer(buffer), asio::redirect_error(asio::use_awaitable, error));
        // Added before the error is looked at; a read that meets the end of the stream adds 0.
        state->applicationBytes += int(read);
        if (error) {
            // Any read error counts as the end, whether or not the client closed the TLS session
            // in good order.
            ++state->endedConnections;
            co_return;
        }
    }
}

// Both plain modes end in the same shutdown; they differ only in whether bytes that are not TLS go
// out first.
asio::awaitable<void> servePlain(tcp::socket socket, Mode mode)
{
    boost::system::error_code error;
    if (mode == Mode::plainReply) {
        const std::string reply = "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        co_await asio::async_write(socket, asio::buffer(reply), asio::redirect_error(asio::use_awaitable, error));
    }
    socket.shutdown(tcp::socket::shutdown_both, error);
}

// Each connection gets its own coroutine, so the loop accepts the next client at once. It ends at
// the first accept error.
asio::awaitable<void> acceptLoop(tcp::acceptor& acceptor, Mode mode, ssl::context& context,
                                 std::shared_ptr<ServerState> state)
{
    for (;;) {
        boost::system::error_code error;
        auto socket = co_await acceptor.async_accept(asio::redirect_error(asio::use_awaitable, error));
        if (error)
            co_return;
        auto executor = acceptor.get_executor();
        // The constructor has already turned the mode that demands a certificate into Mode::tls,
        // so both TLS modes take this branch.
        if (mode == Mode::tls)
            asio::co_spawn(executor, serveTls(std::move(socket), context, state), asio::detached);
        else
            asio::co_spawn(executor, servePlain(std::move(socket), mode), asio::detached);
    }
}

// OpenSSL calls this on the server's thread during the handshake, with `arg` set to the
// ServerState.
int recordServerName(SSL* ssl, int*, void* arg)
{
    auto* state = static_cast<ServerState*>(arg);
    const char* name = SSL_get_servername(ssl, TLSEXT_NAMETYPE_host_name);
    std::lock_guard lock(state->mutex);
    // The name is null when the client sent none and is stored as "", so each handshake leaves
    // exactly one entry.
    state->serverNames.emplace_back(name ? name : "");
    return SSL_TLSEXT_ERR_OK;
}

// A server on 127.0.0.1 with its own thread. A silent server listens but never accepts, so the
// client's TCP connection is made by the kernel and then nothing answers.
class TestServer {
public:
    // Port 0 lets the system pick a free port, which port() reads back. The acceptor listens as
    // soon as it is constructed, so a client can connect before the thread runs.
    TestServer(Mode mode, const std::string& chainPem = {}, const std::string& keyPem = {})
        : context_(ssl::context::tls_server), acceptor_(io_, tcp::endpoint(asio::ip::address_v4::loopback(), 0))
    {
        if (mode == Mode::tlsDemandingClientCertificate) {
            // Refuses the handshake once it has sent its chain: the probe offers no certificate.
            context_.set_options(ssl::context::no_tlsv1_3);
            // The second flag has an effect only together with verify_peer. Under TLS 1.2 the
            // refusal falls inside the client's handshake; under 1.3 the client could finish first
            // and see it later.
            context_.set_verify_mode(ssl::verify_peer | ssl::verify_fail_if_no_peer_cert);
            // From here on only the context differs, so the code below and acceptLoop treat it as
            // an ordinary TLS server.
            mode = Mode::tls;
        }
        if (mode == Mode::tls) {
            context_.use_certificate_chain(asio::buffer(chainPem));
            context_.use_private_key(asio::buffer(keyPem), ssl::context::pem);
            SSL_CTX_set_tlsext_servername_callback(context_.native_handle(), recordServerName);
            // OpenSSL keeps this raw pointer; state_ owns the object behind it.
            SSL_CTX_set_tlsext_servername_arg(context_.native_handle(), state_.get());
        }
        if (mode != Mode::silent)
            asio::co_spawn(io_, acceptLoop(acceptor_, mode, context_, state_), asio::detached);
        // Started last, because the handshakes on this thread use the context and the state set up
        // above.
        thread_ = std::thread([this] { io_.run(); });
    }
    ~TestServer()
    {
        work_.reset();
        // Needed besides dropping the work guard: a pending accept would keep run() going and the
        // join below would never return.
        io_.stop();
        thread_.join();
    }

    int port() const { return acceptor_.local_endpoint().port(); }
    ServerState& state() { return *state_; }
    std::vector<std::string> serverNames()
    {
        std::lock_guard lock(state_->mutex);
        return state_->serverNames;
    }

private:
    asio::io_context io_;
    // Keeps run() from returning when nothing is pending, as in the silent mode, which starts no
    // coroutine.
    asio::executor_work_guard<asio::io_context::executor_type> work_ = asio::make_work_guard(io_);
    ssl::context context_;
    tcp::acceptor acceptor_;
    std::shared_ptr<ServerState> state_ = std::make_shared<ServerState>();
    std::thread thread_;
};

using Outcome = std::variant<TLSWireProbe::Captured, ProbeError>;

// Turns a ProbeError into a value, so tests can check either outcome; any other exception passes
// through and fails the test.
Outcome probe(int port, std::optional<std::string> sni = std::nullopt, std::string host = "127.0.0.1")
{
    try {
        return runAwaitable(TLSWireProbe::capture(std::move(host), port, std::move(sni)));
    } catch (const ProbeError& error) {
        return error;
    }
}

std::vector<std::string> subjects(const TLSWireProbe::Captured& captured)
{
    std::vector<std::string> names;
    // A certificate without a common name shows as "?", which keeps the list as long as the chain.
    for (const auto& certificate : captured.chain)
        names.push_back(certificate.subjectCommonName().value_or("?"));
    return names;
}

// Each certificate is signed by the one declared before it, whose address it takes, so the order
// of the members matters.
struct Chain {
    TestCertificate root = TestCertificate::make({.commonName = "Probe Root", .isAuthority = true, .serial = 1});
    TestCertificate intermediate =
        TestCertificate::make({.commonName = "Probe Intermediate", .isAuthority = true, .serial = 2}, &root);
    TestCertificate leaf = TestCertificate::make(
        {.commonName = "probe.example.test", .dnsNames = {"probe.example.test"}, .ipAddresses = {"127.0.0.1"},
         .serial = 3},
        &intermediate);
};

} // namespace

TEST(TLSWireProbe, CapturesTheChainAsPresentedLeafFirst)
{
    Chain chain;
    // The root is left out of what the server sends, so the capture must hold two certificates,
    // not three.
    TestServer server(Mode::tls, chain.leaf.certPem() + chain.intermediate.certPem(), chain.leaf.keyPem());
    const auto before = std::chrono::system_clock::now();
    auto outcome = probe(server.port());
    // The streamed text is evaluated only when the check fails, and then the variant does hold a
    // ProbeError.
    ASSERT_TRUE(std::holds_alternative<TLSWireProbe::Captured>(outcome)) << std::get<ProbeError>(outcome).what();
    const auto& captured = std::get<TLSWireProbe::Captured>(outcome);
    EXPECT_THAT(subjects(captured), testing::ElementsAre("probe.example.test", "Probe Intermediate"));
    // Comparing the encoded bytes shows that the certificate arrives exactly as it was presented.
    EXPECT_EQ(captured.chain[0].der(), chain.leaf.der());
    EXPECT_EQ(captured.chain[1].der(), chain.intermediate.der());
    EXPECT_THAT(captured.chain[0].dnsNames(), testing::ElementsAre("probe.example.test"));
    EXPECT_GE(captured.capturedAt, before);
    EXPECT_LE(captured.capturedAt, std::chrono::system_clock::now());
}

TEST(TLSWireProbe, CapturesUntrustedChainsLikeAnyOther)
{
    struct Case {
        const char* name;
        TestCertificate certificate;
    };
    // The second certificate was valid from three days ago until one day ago. Neither case has an
    // issuer the probe could know.
    const Case cases[] = {
        {"self-signed", TestCertificate::make({.commonName = "self.example.test", .dnsNames = {"self.example.test"}})},
        {"expired", TestCertificate::make({.commonName = "old.example.test",
                                           .notBeforeOffset = -72h,
                                           .notAfterOffset = -24h})},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.name);
        TestServer server(Mode::tls, item.certificate.certPem(), item.certificate.keyPem());
        auto outcome = probe(server.port());
        ASSERT_TRUE(std::holds_alternative<TLSWireProbe::Captured>(outcome))
            << std::get<ProbeError>(outcome).what();
        const auto& captured = std::get<TLSWireProbe::Captured>(outcome);
        ASSERT_EQ(captured.chain.size(), 1u);
        EXPECT_EQ(captured.chain[0].der(), item.certificate.der());
    }
}

TEST(TLSWireProbe, AHandshakeRefusedAfterTheChainStillCapturesIt)
{
    Chain chain;
    // Only the leaf is sent. The probe has it by the time the server turns the handshake down, and
    // that must count as a capture.
    TestServer server(Mode::tlsDemandingClientCertificate, chain.leaf.certPem(), chain.leaf.keyPem());
    auto outcome = probe(server.port());
    ASSERT_TRUE(std::holds_alternative<TLSWireProbe::Captured>(outcome)) << std::get<ProbeError>(outcome).what();
    EXPECT_EQ(std::get<TLSWireProbe::Captured>(outcome).chain.at(0).der(), chain.leaf.der());
}

TEST(TLSWireProbe, SendsNoApplicationData)
{
    Chain chain;
    TestServer server(Mode::tls, chain.leaf.certPem(), chain.leaf.keyPem());
    ASSERT_TRUE(std::holds_alternative<TLSWireProbe::Captured>(probe(server.port())));
    // The probe closed its connection; wait (generously) until the server has read to its end.
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    // The byte count means something only once the server has read to the end; checked earlier, 0
    // could just mean that nothing had been read yet.
    while (server.state().endedConnections == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
    // Exactly 1 also shows that the wait did not simply run out and that the handshake had
    // completed.
    EXPECT_EQ(server.state().endedConnections.load(), 1);
    EXPECT_EQ(server.state().applicationBytes.load(), 0);
}

TEST(TLSWireProbe, SendsTheServerNameOnlyWhenOneIsGiven)
{
    Chain chain;
    TestServer server(Mode::tls, chain.leaf.certPem(), chain.leaf.keyPem());
    // The probes run one after another against one server, so the order of the recorded names is
    // fixed.
    for (const auto& sni : {std::optional<std::string>("api.example.test"), std::optional<std::string>(""),
                            std::optional<std::string>()})
        ASSERT_TRUE(std::holds_alternative<TLSWireProbe::Captured>(probe(server.port(), sni)));
    // The last two entries look the same: an empty name and no name both reach the server as no
    // server name.
    EXPECT_THAT(server.serverNames(), testing::ElementsAre("api.example.test", "", ""));
}

TEST(TLSWireProbe, APortThatDoesNotSpeakTlsFailsTheConnection)
{
    for (Mode mode : {Mode::plainReply, Mode::closeAtOnce}) {
        // Prints the number of the mode, 2 for plainReply and 3 for closeAtOnce.
        SCOPED_TRACE(int(mode));
        TestServer server(mode);
        auto outcome = probe(server.port());
        ASSERT_TRUE(std::holds_alternative<ProbeError>(outcome));
        const auto& error = std::get<ProbeError>(outcome);
        EXPECT_EQ(error.kind(), ProbeError::Kind::connectionFailed);
        EXPECT_THAT(error.description(), testing::StartsWith("The TLS handshake failed: "));
        // Only the early close has a full sentence to compare; for the plain reply the start of
        // the text is all that is checked.
        if (mode == Mode::closeAtOnce) {
            EXPECT_EQ(error.description(),
                      "The TLS handshake failed: the endpoint closed the connection before it finished.");
        }
    }
}

TEST(TLSWireProbe, ARefusedPortFailsTheConnection)
{
    int port = 0;
    {
        // Binds a port to learn a free number, then releases it at the end of the block, so
        // nothing listens there when the probe connects.
        asio::io_context io;
        tcp::acceptor closed(io, tcp::endpoint(asio::ip::address_v4::loopback(), 0));
        port = closed.local_endpoint().port();
    }
    auto outcome = probe(port);
    ASSERT_TRUE(std::holds_alternative<ProbeError>(outcome));
    // Compares the whole error, including the capital letter and the full stop of its text.
    EXPECT_EQ(std::get<ProbeError>(outcome), ProbeError::connectionFailed("Connection refused."));
}

TEST(TLSWireProbe, ANegativePortIsProbedAsZero)
{
    // Nothing can be reached on port 0, so the result must be an ordinary connection failure and
    // not some other exception.
    auto outcome = probe(-443);
    ASSERT_TRUE(std::holds_alternative<ProbeError>(outcome));
    EXPECT_EQ(std::get<ProbeError>(outcome).kind(), ProbeError::Kind::connectionFailed);
}

TEST(TLSWireProbe, AnUnknownHostFailsTheConnection)
{
    // The .invalid domain is reserved and never resolves, so the capture fails at the name lookup.
    auto outcome = probe(443, std::nullopt, "no-such-host.invalid");
    ASSERT_TRUE(std::holds_alternative<ProbeError>(outcome));
    EXPECT_EQ(std::get<ProbeError>(outcome).kind(), ProbeError::Kind::connectionFailed);
}

// The limit is shortened here; the application's is six seconds, which the timeout text names.
TEST(TLSWireProbe, ASilentPortTimesOutAtTheLimit)
{
    EXPECT_EQ(TLSWireProbe::captureLimit, 6s);
    TestServer server(Mode::silent);
    const auto started = std::chrono::steady_clock::now();
    try {
        runAwaitable(TLSWireProbe::capture("127.0.0.1", server.port(), std::nullopt, 300ms));
        ADD_FAILURE() << "a silent port was captured";
    } catch (const ProbeError& error) {
        // The error equals the usual timeout whatever limit was passed: its text says 6 seconds
        // even after 300 ms.
        EXPECT_EQ(error, ProbeError::timeout());
    }
    const auto elapsed = std::chrono::steady_clock::now() - started;
    // The lower bound shows that the probe really waited. The upper one lies below the default of
    // six seconds, so a probe that ignored the shorter limit would fail here.
    EXPECT_GE(elapsed, 300ms);
    EXPECT_LT(elapsed, 5s);
}

TEST(TLSWireProbe, TheCallersCancellationEndsTheCapture)
{
    // A silent server keeps the capture waiting, so within the five seconds allowed below only the
    // cancellation can end it.
    TestServer server(Mode::silent);
    asio::io_context io;
    asio::cancellation_signal signal;
    std::exception_ptr failure;
    bool finished = false;
    // The handler carries the cancellation slot, which is how the signal reaches the running
    // capture. On failure its second argument is an empty Captured.
    asio::co_spawn(io, TLSWireProbe::capture("127.0.0.1", server.port(), std::nullopt),
                   asio::bind_cancellation_slot(signal.slot(), [&](std::exception_ptr e, TLSWireProbe::Captured) {
                       failure = e;
                       finished = true;
                   }));
    asio::steady_timer timer(io, 200ms);
    // The timer runs on the same io_context as the capture, so the signal is emitted on the thread
    // that runs the coroutine.
    timer.async_wait([&](boost::system::error_code) { signal.emit(asio::cancellation_type::terminal); });
    const auto started = std::chrono::steady_clock::now();
    // Returns once both the timer and the capture are done.
    io.run();
    ASSERT_TRUE(finished);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
    try {
        std::rethrow_exception(failure);
    } catch (const boost::system::system_error& error) {
        // The caller's own cancellation comes back as operation_aborted, not as a ProbeError, so
        // it cannot be mistaken for the timeout.
        EXPECT_EQ(error.code(), asio::error::operation_aborted);
    } catch (const std::exception& other) {
        ADD_FAILURE() << "unexpected " << other.what();
    }
}

TEST(TLSWireProbe, ErrorTextsAreTheUsersSentences)
{
    EXPECT_EQ(ProbeError::timeout().description(), "The endpoint didn't complete a TLS handshake within 6 seconds.");
    EXPECT_EQ(ProbeError::noCertificates().description(),
              "The handshake completed but presented no certificates \u2014 probably not a TLS port.");
    // The text given to connectionFailed is the description as it stands, with no prefix added.
    EXPECT_EQ(ProbeError::connectionFailed("boom").description(), "boom");
}

TEST(TLSWireProbe, StatusMessageReadsTheStatusObjectThatEndsTheText)
{
    // `message` is empty where the text must yield nothing.
    struct Case {
        std::string text;
        std::optional<std::string> message;
    };
    const Case cases[] = {
        {R"(error upgrading: {"kind":"Status","message":"pods \"web\" not found","code":404})", "pods \"web\" not found"},
        {R"({"message":"caf\u00e9 \ttab"})", "caf\xC3\xA9 \ttab"},
        {"connection refused", std::nullopt},
        {R"(a {brace} in prose {"message":"x"})", std::nullopt},
        {R"(trailing {"message":"x"} and more)", std::nullopt},
        {R"({"code":500})", std::nullopt},
        {R"({"message":null})", std::nullopt},
        {R"({"message":42})", std::nullopt},
        {R"({"message":"x")", std::nullopt},
        {R"(list [{"message":"x"}])", std::nullopt},
    };
    for (const auto& item : cases)
        EXPECT_EQ(TLSWireProbe::statusMessage(item.text), item.message) << item.text;
}
