// The TLS stream against itself and against Asio's own ssl::stream in either role: large
// transfers both ways at once (with key updates, so reads produce output beside writes),
// ciphertext cut into tiny pieces or arriving in a burst, the two ways a peer can end, a failed
// verification, operations ended by a close or a cancellation while they wait, and how small
// pieces share records.
#include "Platform/tls/TlsStream.h"

#include "tests/support/CertificateAuthority.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/deferred.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/experimental/parallel_group.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/ssl/error.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

#include <gtest/gtest.h>

#include <openssl/ssl.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace dorvane::tls {
namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using Ours = TlsStream<tcp::socket>;
using Theirs = asio::ssl::stream<tcp::socket>;
using namespace asio::experimental::awaitable_operators;

struct Contexts {
    kubetest::CertificateAuthority authority{"tls-stream-test-ca"};
    asio::ssl::context server{asio::ssl::context::tls_server};
    asio::ssl::context client{asio::ssl::context::tls_client};

    Contexts()
    {
        const auto serving = authority.issueServer({"localhost"}, {"127.0.0.1"});
        server.use_certificate_chain(asio::buffer(serving.certPem));
        server.use_private_key(asio::buffer(serving.keyPem), asio::ssl::context::pem);
        client.add_certificate_authority(asio::buffer(authority.certPem()));
        client.set_verify_mode(asio::ssl::verify_peer);
    }
};

// The byte at `offset` of a test stream: neighbours differ, so a lost, doubled or moved piece shows.
char patternByte(std::size_t offset, std::uint64_t seed)
{
    const std::uint64_t mixed = (offset + seed) * 0x9E3779B97F4A7C15ull;
    return static_cast<char>(mixed >> 56);
}

template <typename Stream>
asio::awaitable<void> sendPattern(Stream& stream, std::size_t total, std::uint64_t seed, bool keyUpdates)
{
    std::vector<char> piece;
    std::size_t offset = 0;
    for (int round = 0; offset < total; ++round) {
        // Pieces of changing sizes, from a few bytes to more than one batch.
        const std::size_t size = std::min(total - offset, std::size_t(1) << (3 + round % 17));
        piece.resize(size);
        for (std::size_t i = 0; i < size; ++i)
            piece[i] = patternByte(offset + i, seed);
        if (keyUpdates && round % 5 == 0)
            SSL_key_update(stream.native_handle(), SSL_KEY_UPDATE_REQUESTED);
        co_await asio::async_write(stream, asio::buffer(piece), asio::use_awaitable);
        offset += size;
    }
}

// Sets `intact` to how many bytes arrived as sent before the first that did not (all of them when
// all did).
template <typename Stream>
asio::awaitable<void> receivePattern(Stream& stream, std::size_t total, std::uint64_t seed, std::size_t readSize,
                                     std::size_t& intact)
{
    std::vector<char> buffer(readSize);
    intact = 0;
    while (intact < total) {
        const auto read = co_await stream.async_read_some(
            asio::buffer(buffer.data(), std::min(readSize, total - intact)), asio::use_awaitable);
        for (std::size_t i = 0; i < read; ++i, ++intact)
            if (buffer[i] != patternByte(intact, seed))
                co_return;
    }
}

// Copies one direction of a connection in pieces of at most `piece` bytes.
asio::awaitable<void> relay(tcp::socket& from, tcp::socket& to, std::size_t piece)
{
    std::vector<char> buffer(piece);
    for (;;) {
        auto [error, read] = co_await from.async_read_some(asio::buffer(buffer), asio::as_tuple(asio::use_awaitable));
        if (error) {
            boost::system::error_code ignored;
            to.shutdown(tcp::socket::shutdown_send, ignored);
            co_return;
        }
        co_await asio::async_write(to, asio::buffer(buffer.data(), read), asio::use_awaitable);
    }
}

// A client and a server stream over loopback, each end's type chosen by the test, optionally with
// a relay between them that cuts the bytes into pieces of `piece` bytes.
template <typename Client, typename Server>
struct Link {
    Client client;
    Server server;
    tcp::socket relayClientSide;
    tcp::socket relayServerSide;

    Link(asio::io_context& io, Contexts& contexts)
        : client(tcp::socket(io), contexts.client), server(tcp::socket(io), contexts.server), relayClientSide(io),
          relayServerSide(io)
    {
    }

    asio::awaitable<void> open(std::size_t piece = 0)
    {
        auto executor = co_await asio::this_coro::executor;
        const auto loopback = asio::ip::make_address("127.0.0.1");
        tcp::acceptor acceptor(executor, tcp::endpoint(loopback, 0));
        if (piece == 0) {
            co_await (acceptor.async_accept(server.next_layer(), asio::use_awaitable) &&
                      client.next_layer().async_connect(acceptor.local_endpoint(), asio::use_awaitable));
        } else {
            tcp::acceptor front(executor, tcp::endpoint(loopback, 0));
            co_await (acceptor.async_accept(server.next_layer(), asio::use_awaitable) &&
                      relayServerSide.async_connect(acceptor.local_endpoint(), asio::use_awaitable));
            co_await (front.async_accept(relayClientSide, asio::use_awaitable) &&
                      client.next_layer().async_connect(front.local_endpoint(), asio::use_awaitable));
            asio::co_spawn(executor, relay(relayClientSide, relayServerSide, piece), asio::detached);
            asio::co_spawn(executor, relay(relayServerSide, relayClientSide, piece), asio::detached);
        }
        SSL_set_tlsext_host_name(client.native_handle(), "localhost");
        co_await (client.async_handshake(asio::ssl::stream_base::client, asio::use_awaitable) &&
                  server.async_handshake(asio::ssl::stream_base::server, asio::use_awaitable));
    }

    void closeRelay()
    {
        boost::system::error_code ignored;
        relayClientSide.close(ignored);
        relayServerSide.close(ignored);
    }
};

// Runs `task` to its end; fails the test when it throws or has not ended within a minute.
void run(asio::io_context& io, asio::awaitable<void> task)
{
    bool finished = false;
    std::exception_ptr failure;
    asio::co_spawn(io, std::move(task), [&](std::exception_ptr e) {
        finished = true;
        failure = e;
    });
    while (!finished && io.run_one_for(std::chrono::seconds(60)) > 0) {
    }
    ASSERT_TRUE(finished) << "the exchange did not end";
    if (failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& e) {
            FAIL() << e.what();
        }
    }
}

template <typename Client, typename Server>
void transferBothWaysAtOnce()
{
    Contexts contexts;
    asio::io_context io;
    Link<Client, Server> link(io, contexts);
    constexpr std::size_t total = 8 * 1024 * 1024;
    std::size_t atServer = 0;
    std::size_t atClient = 0;
    int version = 0;
    run(io, [&]() -> asio::awaitable<void> {
        co_await link.open();
        version = SSL_version(link.client.native_handle());
        co_await (receivePattern(link.server, total, 1, 64 * 1024, atServer) &&
                  receivePattern(link.client, total, 2, 200 * 1024, atClient) &&
                  sendPattern(link.client, total, 1, true) && sendPattern(link.server, total, 2, true));
    }());
    EXPECT_EQ(version, TLS1_3_VERSION); // key updates need it
    EXPECT_EQ(atServer, total);
    EXPECT_EQ(atClient, total);
}

struct PairCase {
    const char* name;
    void (*body)();
};

class TlsStreamPairTest : public ::testing::TestWithParam<PairCase> {};

TEST_P(TlsStreamPairTest, LargeTransferBothWaysAtOnceArrivesIntact) { GetParam().body(); }

INSTANTIATE_TEST_SUITE_P(Ends, TlsStreamPairTest,
                         ::testing::Values(PairCase{"OursBoth", &transferBothWaysAtOnce<Ours, Ours>},
                                           PairCase{"OursClientAsioServer", &transferBothWaysAtOnce<Ours, Theirs>},
                                           PairCase{"AsioClientOursServer", &transferBothWaysAtOnce<Theirs, Ours>}),
                         [](const auto& info) { return std::string(info.param.name); });

struct PieceCase {
    const char* name;
    std::size_t piece;
    std::size_t total;
};

class TlsStreamPieceTest : public ::testing::TestWithParam<PieceCase> {};

TEST_P(TlsStreamPieceTest, CiphertextCutIntoPiecesStillReadsWhole)
{
    Contexts contexts;
    asio::io_context io;
    Link<Ours, Ours> link(io, contexts);
    const auto [name, piece, total] = GetParam();
    std::size_t atServer = 0;
    std::size_t atClient = 0;
    run(io, [&]() -> asio::awaitable<void> {
        co_await link.open(piece);
        co_await (receivePattern(link.server, total, 3, 4096, atServer) &&
                  receivePattern(link.client, total, 4, 4096, atClient) && sendPattern(link.client, total, 3, false) &&
                  sendPattern(link.server, total, 4, false));
        link.closeRelay();
    }());
    EXPECT_EQ(atServer, total);
    EXPECT_EQ(atClient, total);
}

INSTANTIATE_TEST_SUITE_P(Pieces, TlsStreamPieceTest,
                         ::testing::Values(PieceCase{"OneByte", 1, 40 * 1024}, PieceCase{"SevenBytes", 7, 200 * 1024},
                                           PieceCase{"RecordAndAHalf", 24 * 1024 + 3, 2 * 1024 * 1024}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TlsStreamTest, BurstOfRecordsIsReadInOnePullAndServedFromMemory)
{
    Contexts contexts;
    asio::io_context io;
    Link<Ours, Ours> link(io, contexts);
    constexpr std::size_t total = 120 * 1024;
    std::size_t waiting = 0;
    std::size_t leftInSocket = 0;
    bool bufferedAfterFirstRead = false;
    std::vector<char> received;
    run(io, [&]() -> asio::awaitable<void> {
        co_await link.open();
        co_await sendPattern(link.client, total, 5, false);
        // Wait for most of the burst to sit in the socket before the first read.
        asio::steady_timer poll(co_await asio::this_coro::executor);
        for (int i = 0; i < 5000 && link.server.next_layer().available() < 100 * 1024; ++i) {
            poll.expires_after(std::chrono::milliseconds(1));
            co_await poll.async_wait(asio::use_awaitable);
        }
        waiting = link.server.next_layer().available();
        std::vector<char> first(1000);
        co_await link.server.async_read_some(asio::buffer(first), asio::use_awaitable);
        bufferedAfterFirstRead = link.server.hasBufferedInput();
        leftInSocket = link.server.next_layer().available();
        received = first;
        received.resize(total);
        co_await asio::async_read(link.server, asio::buffer(received.data() + first.size(), total - first.size()),
                                  asio::use_awaitable);
    }());
    std::size_t intact = 0;
    while (intact < received.size() && received[intact] == patternByte(intact, 5))
        ++intact;
    ASSERT_GE(waiting, 100u * 1024);
    // One read took in far more than the one record Asio's stream would.
    EXPECT_LT(leftInSocket + 64 * 1024, waiting);
    EXPECT_TRUE(bufferedAfterFirstRead);
    EXPECT_EQ(intact, total);
}

// A small piece written with a large one, as a frame's header with its payload: the header rides
// in the payload's first record, so that 16 KiB and a few bytes take two records, not three.
TEST(TlsStreamTest, SmallPieceBeforeALargeOneSharesItsFirstRecord)
{
    Contexts contexts;
    asio::io_context io;
    Link<Ours, Ours> link(io, contexts);
    const std::string header(10, 'h');
    const std::string body(20000, 'b');
    // TLS 1.3 with AES-GCM: each record's plaintext, its inner content type and a 16-byte tag.
    constexpr std::size_t recordExtra = 1 + 16;
    std::vector<std::size_t> plaintextPerRecord;
    run(io, [&]() -> asio::awaitable<void> {
        co_await link.open();
        const std::array<asio::const_buffer, 2> pieces{asio::buffer(header), asio::buffer(body)};
        co_await asio::async_write(link.client, pieces, asio::use_awaitable);
        // The ciphertext as it arrived, read past the server's TLS.
        std::vector<unsigned char> wire;
        std::size_t parsed = 0;
        std::size_t plaintext = 0;
        while (plaintext < header.size() + body.size()) {
            std::array<unsigned char, 4096> piece{};
            const auto read = co_await link.server.next_layer().async_read_some(asio::buffer(piece), asio::use_awaitable);
            wire.insert(wire.end(), piece.begin(), piece.begin() + std::ptrdiff_t(read));
            while (wire.size() >= parsed + 5) {
                const std::size_t length = std::size_t(wire[parsed + 3]) << 8 | wire[parsed + 4];
                if (wire.size() < parsed + 5 + length)
                    break;
                plaintextPerRecord.push_back(length - recordExtra);
                plaintext += length - recordExtra;
                parsed += 5 + length;
            }
        }
    }());
    EXPECT_EQ(plaintextPerRecord, (std::vector<std::size_t>{16384, 10 + 20000 - 16384}));
}

// The peer sends a few bytes and ends, with or without close_notify; the reader gets the bytes,
// then the error Asio's stream gives for that ending.
template <typename Writer, typename Reader>
void peerEnds(bool closeNotify)
{
    Contexts contexts;
    asio::io_context io;
    Link<Writer, Reader> link(io, contexts);
    std::string received;
    boost::system::error_code ending;
    run(io, [&]() -> asio::awaitable<void> {
        co_await link.open();
        co_await asio::async_write(link.client, asio::buffer(std::string("bye")), asio::use_awaitable);
        if (closeNotify) {
            SSL_set_shutdown(link.client.native_handle(), SSL_RECEIVED_SHUTDOWN); // not waiting for a reply
            co_await link.client.async_shutdown(asio::use_awaitable);
        }
        // FIN, not close: unread session tickets would turn a close into a reset.
        link.client.next_layer().shutdown(tcp::socket::shutdown_send);
        std::vector<char> buffer(16);
        for (;;) {
            auto [error, read] =
                co_await link.server.async_read_some(asio::buffer(buffer), asio::as_tuple(asio::use_awaitable));
            received.append(buffer.data(), read);
            if (error) {
                ending = error;
                break;
            }
        }
    }());
    EXPECT_EQ(received, "bye");
    if (closeNotify)
        EXPECT_EQ(ending, asio::error::eof) << ending.message();
    else
        EXPECT_EQ(ending, asio::ssl::error::stream_truncated) << ending.message();
}

struct EndingCase {
    const char* name;
    void (*body)(bool);
};

class TlsStreamEndingTest : public ::testing::TestWithParam<std::tuple<EndingCase, bool>> {};

TEST_P(TlsStreamEndingTest, PeerEndingReadsAsAsioReportsIt)
{
    const auto& [ends, closeNotify] = GetParam();
    ends.body(closeNotify);
}

INSTANTIATE_TEST_SUITE_P(Ends, TlsStreamEndingTest,
                         ::testing::Combine(::testing::Values(EndingCase{"OursToOurs", &peerEnds<Ours, Ours>},
                                                              EndingCase{"AsioToOurs", &peerEnds<Theirs, Ours>},
                                                              EndingCase{"OursToAsio", &peerEnds<Ours, Theirs>}),
                                            ::testing::Bool()),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "WithCloseNotify" : "WithoutCloseNotify");
                         });

// The handshake error of a client that does not trust the server's certificate.
template <typename Client>
boost::system::error_code untrustedHandshake()
{
    Contexts contexts;
    kubetest::CertificateAuthority stranger("someone-else");
    asio::ssl::context distrusting(asio::ssl::context::tls_client);
    distrusting.add_certificate_authority(asio::buffer(stranger.certPem()));
    distrusting.set_verify_mode(asio::ssl::verify_peer);
    asio::io_context io;
    Client client(tcp::socket(io), distrusting);
    Theirs server(tcp::socket(io), contexts.server);
    boost::system::error_code failure;
    run(io, [&]() -> asio::awaitable<void> {
        tcp::acceptor acceptor(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
        co_await (acceptor.async_accept(server.next_layer(), asio::use_awaitable) &&
                  client.next_layer().async_connect(acceptor.local_endpoint(), asio::use_awaitable));
        boost::system::error_code serverError;
        co_await (client.async_handshake(asio::ssl::stream_base::client, asio::redirect_error(asio::use_awaitable, failure)) &&
                  server.async_handshake(asio::ssl::stream_base::server,
                                         asio::redirect_error(asio::use_awaitable, serverError)));
    }());
    return failure;
}

TEST(TlsStreamTest, FailedVerificationGivesAsiosErrorAndText)
{
    const auto ours = untrustedHandshake<Ours>();
    const auto theirs = untrustedHandshake<Theirs>();
    ASSERT_TRUE(ours);
    EXPECT_EQ(ours, theirs);
    EXPECT_EQ(ours.message(), theirs.message());
    EXPECT_NE(ours.message().find("certificate verify failed"), std::string::npos) << ours.message();
}

// A socket whose writes can be held: once `stalled`, a write takes nothing and ends, with
// operation_aborted, only when released, as with a peer that reads nothing.
struct StallingSocket {
    using executor_type = tcp::socket::executor_type;

    explicit StallingSocket(tcp::socket s)
        : socket(std::move(s)), release(socket.get_executor(), asio::steady_timer::time_point::max())
    {
    }
    executor_type get_executor() { return socket.get_executor(); }

    template <typename Buffers, typename Token>
    auto async_read_some(const Buffers& buffers, Token&& token)
    {
        return socket.async_read_some(buffers, std::forward<Token>(token));
    }

    template <typename Buffers, typename Token>
    auto async_write_some(const Buffers& buffers, Token&& token)
    {
        return asio::async_compose<Token, void(boost::system::error_code, std::size_t)>(
            [this, buffers, started = false, held = false](auto& self, boost::system::error_code error = {},
                                                           std::size_t written = 0) mutable {
                if (!started) {
                    started = true;
                    held = stalled;
                    if (held)
                        release.async_wait(std::move(self));
                    else
                        socket.async_write_some(buffers, std::move(self));
                    return;
                }
                if (held)
                    self.complete(asio::error::operation_aborted, 0);
                else
                    self.complete(error, written);
            },
            token, socket);
    }

    tcp::socket socket;
    bool stalled = false;
    asio::steady_timer release;
};

// While a write is held up, every key update the peer asks for leaves a reply waiting behind it.
// A peer asking for thousands must fail the connection rather than grow that output without end.
TEST(TlsStreamTest, KeyUpdateRepliesHeldBehindAStalledWriteAreBounded)
{
    Contexts contexts;
    asio::io_context io;
    TlsStream<StallingSocket> client(tcp::socket(io), contexts.client);
    Ours server(tcp::socket(io), contexts.server);
    constexpr std::size_t updates = 4000;
    boost::system::error_code readError;
    std::size_t received = 0;
    boost::system::error_code writeError;
    run(io, [&]() -> asio::awaitable<void> {
        auto executor = co_await asio::this_coro::executor;
        tcp::acceptor acceptor(executor, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
        co_await (acceptor.async_accept(server.next_layer(), asio::use_awaitable) &&
                  client.next_layer().socket.async_connect(acceptor.local_endpoint(), asio::use_awaitable));
        SSL_set_tlsext_host_name(client.native_handle(), "localhost");
        co_await (client.async_handshake(asio::ssl::stream_base::client, asio::use_awaitable) &&
                  server.async_handshake(asio::ssl::stream_base::server, asio::use_awaitable));
        client.next_layer().stalled = true;
        auto stalledWrite = [&]() -> asio::awaitable<void> {
            const std::string payload(1000, 'w');
            co_await asio::async_write(client, asio::buffer(payload), asio::redirect_error(asio::use_awaitable, writeError));
        };
        auto peerAsksForKeyUpdates = [&]() -> asio::awaitable<void> {
            for (std::size_t i = 0; i < updates; ++i) {
                SSL_key_update(server.native_handle(), SSL_KEY_UPDATE_REQUESTED);
                boost::system::error_code error;
                co_await asio::async_write(server, asio::buffer("k", 1), asio::redirect_error(asio::use_awaitable, error));
                if (error) // the client has given up on the connection
                    break;
            }
        };
        auto clientReads = [&]() -> asio::awaitable<void> {
            std::array<char, 4096> buffer;
            while (received < updates) {
                const std::size_t n =
                    co_await client.async_read_some(asio::buffer(buffer), asio::redirect_error(asio::use_awaitable, readError));
                received += n;
                if (readError)
                    break;
            }
            client.next_layer().release.cancel();
            boost::system::error_code ignored;
            client.next_layer().socket.close(ignored);
        };
        co_await (stalledWrite() && peerAsksForKeyUpdates() && clientReads());
    }());
    EXPECT_EQ(readError.message(), "too many key updates (SSL routines)") << received << " bytes read";
    EXPECT_LT(received, updates);
    EXPECT_EQ(writeError, asio::error::operation_aborted);
}

enum class Interruption { closeSocket, cancelOperations };

class TlsStreamInterruptionTest : public ::testing::TestWithParam<Interruption> {};

// A read that waits for bytes never sent and a write the peer never takes in both end, with an
// error, when the socket is closed or the operations are cancelled; nothing is touched after.
TEST_P(TlsStreamInterruptionTest, PendingReadAndWriteEndWhenInterrupted)
{
    Contexts contexts;
    asio::io_context io;
    Link<Ours, Theirs> link(io, contexts);
    boost::system::error_code readError;
    boost::system::error_code writeError;
    std::size_t written = 0;
    run(io, [&]() -> asio::awaitable<void> {
        co_await link.open();
        std::vector<char> incoming(1024);
        std::vector<char> outgoing(64 * 1024 * 1024, 'x');
        asio::steady_timer never(co_await asio::this_coro::executor, std::chrono::hours(1));
        asio::steady_timer soon(co_await asio::this_coro::executor, std::chrono::milliseconds(50));
        auto interrupt = [&]() -> asio::awaitable<void> {
            co_await soon.async_wait(asio::use_awaitable);
            if (GetParam() == Interruption::closeSocket)
                link.client.next_layer().close();
            else
                never.cancel();
        };
        auto readUntilInterrupted = [&]() -> asio::awaitable<void> {
            // A cancellation reaches the read through its slot, as a timed read's would.
            auto [order, error, read, timerError] =
                co_await asio::experimental::make_parallel_group(
                    link.client.async_read_some(asio::buffer(incoming), asio::deferred),
                    never.async_wait(asio::deferred))
                    .async_wait(asio::experimental::wait_for_one(), asio::use_awaitable);
            (void)read;
            (void)timerError;
            readError = order[0] == 0 ? error : asio::error::operation_aborted;
            if (GetParam() == Interruption::cancelOperations)
                link.client.next_layer().cancel();
        };
        auto writeUntilInterrupted = [&]() -> asio::awaitable<void> {
            auto [error, count] =
                co_await asio::async_write(link.client, asio::buffer(outgoing), asio::as_tuple(asio::use_awaitable));
            writeError = error;
            written = count;
        };
        co_await (readUntilInterrupted() && writeUntilInterrupted() && interrupt());
    }());
    EXPECT_EQ(readError, asio::error::operation_aborted) << readError.message();
    EXPECT_TRUE(writeError);
    EXPECT_LT(written, 64u * 1024 * 1024);
}

INSTANTIATE_TEST_SUITE_P(Ways, TlsStreamInterruptionTest,
                         ::testing::Values(Interruption::closeSocket, Interruption::cancelOperations),
                         [](const auto& info) {
                             return info.param == Interruption::closeSocket ? std::string("CloseSocket")
                                                                            : std::string("CancelOperations");
                         });

} // namespace
} // namespace dorvane::tls
