#include "Dorvane/streaming/PortForwardSession.h"

#include "Dorvane/client/ApiPath.h"
#include "Dorvane/client/HttpClientError.h"
#include "Platform/async/RunOn.h"
#include "Dorvane/streaming/KubeWebSocket.h"
#include "Dorvane/streaming/PortForwardChannels.h"
#include "Dorvane/streaming/PortForwardErrorText.h"
#include "Dorvane/streaming/RecycledBuffers.h"
#include "Platform/async/BoundedQueue.h"
#include "Platform/async/EventLoopGroup.h"
#include "Platform/async/PinnedLoopGroup.h"
#include "Platform/async/RunToCompletion.h"
#include "Platform/async/Sleep.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/deferred.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/experimental/parallel_group.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/system/system_error.hpp>

#include <array>
#include <map>
#include <string>
#include <string_view>
#include <stdexcept>

namespace dorvane::streaming {

namespace asio = boost::asio;
using asio::ip::tcp;
using Strand = asio::strand<asio::io_context::executor_type>;

namespace {

namespace events = PortForwardEvents;

// A chunk read from the local socket goes out as one WebSocket frame: header, channel byte, data.
// Sized so that the frame, in four TLS records, fits one TCP segment of a loopback connection (an
// API server on this computer): a 64 KiB chunk spilled a second segment of a few hundred bytes, which
// cost the sending and the waking of a whole one, and a fifth record.
constexpr std::size_t loopbackSegmentBytes = 65483; // Linux's segment size on loopback, with timestamps
constexpr std::size_t recordOverheadBytes = 29; // AES-GCM under TLS 1.2; 22 under TLS 1.3
constexpr std::size_t frameHeaderBytes = 8;     // a masked frame of up to 65,535 bytes
constexpr std::size_t localReadBytes = loopbackSegmentBytes - 4 * recordOverheadBytes - frameHeaderBytes - 1;
// What may wait between the two loops in each direction: a few chunks, so that neither side waits
// for the other's every step, and little enough that a slow local client soon holds the pod back.
constexpr std::size_t inFlightBytes = 256 * 1024;

// The local client going away (a reset or abort, or a write into a closed connection) ends its
// tunnel quietly: no failure worth showing. The same codes from the pod stream are a real loss.
bool isLocalHangUp(const boost::system::error_code& code)
{
    return code == asio::error::broken_pipe || code == asio::error::connection_aborted ||
           code == asio::error::connection_reset;
}

bool isAborted(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const boost::system::system_error& e) {
        return e.code() == asio::error::operation_aborted;
    } catch (const client::HttpClientError& e) {
        return e.code() == asio::error::operation_aborted;
    } catch (...) {
        return false;
    }
}

// One accepted connection, as the listener tracks it.
struct Connection {
    explicit Connection(Strand strand) : strand(std::move(strand)) {}
    Strand strand;
    asio::cancellation_signal signal;
    bool cancelled = false; // on `strand`; seen by a task that had not started when it was cancelled
};

struct Listener : std::enable_shared_from_this<Listener> {
    Listener(asio::io_context& context, kube::ClientConfiguration config, PortForwardSession::Resolve resolve,
             std::shared_ptr<PortForwardEventStream> events)
        : context(context), strand(asio::make_strand(context)), acceptor(strand), config(std::move(config)),
          resolve(std::move(resolve)), events(std::move(events))
    {
    }

    void spawn(tcp::socket socket);
    void stop();
    void connectionEnded(std::uint64_t id);

    asio::io_context& context;
    Strand strand;
    tcp::acceptor acceptor;
    const kube::ClientConfiguration config;
    const PortForwardSession::Resolve resolve;
    const std::shared_ptr<PortForwardEventStream> events;

    // On `strand` only.
    bool stopping = false;
    std::map<std::uint64_t, std::shared_ptr<Connection>> connections;
    std::uint64_t nextConnection = 1;
    std::shared_ptr<asio::steady_timer> drained; // woken when the last connection has ended
};

// A chunk on its way between the local socket's loop and the pod stream's: `offset` skips what is
// not the chunk's bytes (the channel byte in front of a payload from the pod).
struct Chunk {
    std::string storage;
    std::size_t offset = 0;

    std::string_view bytes() const { return std::string_view(storage).substr(offset); }
};

using ChunkQueue = async::BoundedQueue<Chunk>;

std::shared_ptr<ChunkQueue> makeChunkQueue()
{
    return ChunkQueue::create(inFlightBytes, [](const Chunk& chunk) { return chunk.storage.size() - chunk.offset; });
}

// Each relay task tells whether its end ends the tunnel: a failure does, and so does the pod side's
// end once delivered; a side that merely stopped sending leaves the others running.
struct EndsTheTunnel {
    asio::cancellation_type operator()(const std::exception_ptr& error, bool ends) const
    {
        return error || ends ? asio::cancellation_type::all : asio::cancellation_type::none;
    }
};

// The first task to end the tunnel decides; those cancelled after it say nothing.
template <std::size_t N>
void rethrowDecidingFailure(const std::array<std::size_t, N>& order, const std::array<std::exception_ptr, N>& errors,
                            const std::array<bool, N>& ends)
{
    for (const auto task : order) {
        if (errors[task])
            std::rethrow_exception(errors[task]);
        if (ends[task])
            return;
    }
}

// Local data towards the pod until the local side stops sending; the pod's end, not ours, then ends
// the tunnel, so that the reply still coming reaches the local client.
asio::awaitable<bool> readLocal(tcp::socket& socket, std::shared_ptr<ChunkQueue> toPod,
                                std::shared_ptr<RecycledBuffers> recycled)
{
    for (;;) {
        // The channel byte stays in front and the chunk is read in behind it: it goes out as the payload.
        Chunk chunk{recycled->take()};
        chunk.storage.resize(1 + localReadBytes);
        chunk.storage.front() = char(PortForwardChannels::dataChannel);
        auto [error, size] = co_await socket.async_read_some(
            asio::buffer(chunk.storage.data() + 1, localReadBytes), asio::as_tuple(asio::use_awaitable));
        if (error == asio::error::eof) {
            toPod->finish();
            co_return false;
        }
        if (isLocalHangUp(error))
            co_return true;
        if (error)
            throw boost::system::system_error(error);
        chunk.storage.resize(1 + size);
        if (!co_await toPod->put(std::move(chunk)))
            co_return false; // the pod side has gone: the tunnel is ending
    }
}

// Pod data to the local client, one write at a time: a slow client leaves the queue full, which
// holds the pod stream back.
asio::awaitable<bool> writeLocal(tcp::socket& socket, std::shared_ptr<ChunkQueue> toLocal,
                                 std::shared_ptr<RecycledBuffers> recycled)
{
    while (auto chunk = co_await toLocal->next()) {
        auto [error, written] =
            co_await asio::async_write(socket, asio::buffer(chunk->bytes()), asio::as_tuple(asio::use_awaitable));
        (void)written;
        if (isLocalHangUp(error))
            co_return true;
        if (error)
            throw boost::system::system_error(error);
        recycled->giveBack(std::move(chunk->storage));
    }
    co_return true;
}

void closeLocal(tcp::socket& socket)
{
    boost::system::error_code ignored;
    socket.shutdown(tcp::socket::shutdown_both, ignored);
    socket.close(ignored);
}

// The local socket's half, on the socket's own loop, which also closes it.
asio::awaitable<bool> relayLocal(tcp::socket socket, std::shared_ptr<ChunkQueue> toPod,
                                 std::shared_ptr<ChunkQueue> toLocal, std::shared_ptr<RecycledBuffers> recycled)
{
    auto executor = co_await asio::this_coro::executor;
    // Named, not temporaries inside the co_await: GCC 12 destroys those twice.
    auto reading = readLocal(socket, toPod, recycled);
    auto writing = writeLocal(socket, toLocal, recycled);
    auto both = asio::experimental::make_parallel_group(asio::co_spawn(executor, std::move(reading), asio::deferred),
                                                        asio::co_spawn(executor, std::move(writing), asio::deferred))
                    .async_wait(EndsTheTunnel{}, asio::use_awaitable);
    auto [order, readError, readEnds, writeError, writeEnds] = co_await std::move(both);
    closeLocal(socket);
    rethrowDecidingFailure<2>(order, {readError, writeError}, {readEnds, writeEnds});
    co_return true;
}

// Queued local data to the pod. The end of the queue is the local side's end of sending: the
// tunnel stays open for the reply.
asio::awaitable<bool> writePod(std::shared_ptr<WebSocketChannel> channel, std::shared_ptr<ChunkQueue> toPod,
                               std::shared_ptr<RecycledBuffers> recycled)
{
    while (auto chunk = co_await toPod->next()) {
        try {
            co_await channel->write(chunk->bytes());
        } catch (const client::HttpClientError& error) {
            // A write aborted because the stream already failed or closed under it: the read of the
            // stream ends too, and tells how.
            if (error.code() == asio::error::operation_aborted)
                co_return false;
            throw;
        }
        recycled->giveBack(std::move(chunk->storage));
    }
    co_return false;
}

// Pod data towards the local client. The pod side's end, or its failure, goes into the queue behind
// what came before it, so that the local client still gets every byte the pod sent.
asio::awaitable<bool> readPod(std::shared_ptr<WebSocketChannel> channel, std::shared_ptr<PortForwardChannels> channels,
                              std::shared_ptr<ChunkQueue> toLocal, std::shared_ptr<RecycledBuffers> recycled)
{
    try {
        std::string storage = recycled->take();
        for (;;) {
            std::optional<WebSocketMessage> message;
            try {
                message = co_await channel->read(std::move(storage));
            } catch (const client::HttpClientError& error) {
                if (error.code() != asio::error::eof)
                    throw;
            }
            if (!message)
                break; // a close frame (echoed by the channel) or the end of the stream
            storage = std::move(message->payload);
            if (!message->binary)
                continue;
            const auto data = channels->receive(storage);
            if (data.empty())
                continue;
            const auto offset = std::size_t(data.data() - storage.data());
            Chunk chunk{std::move(storage), offset};
            if (!co_await toLocal->put(std::move(chunk)))
                co_return false; // the local side has gone: the tunnel is ending
            storage = recycled->take();
        }
        toLocal->finish();
    } catch (...) {
        toLocal->finish(std::current_exception());
    }
    co_return false;
}

// Both directions, on two loops: the pod stream's, where this runs, framing and encrypting, and the
// local socket's, reading and writing it. Each hands its chunks to the other through a bounded queue,
// so one thread reads the next chunk while the other sends the last. The pod side ending ends the
// tunnel.
asio::awaitable<bool> relay(tcp::socket local, std::shared_ptr<WebSocketChannel> channel,
                            std::shared_ptr<PortForwardChannels> channels)
{
    auto executor = co_await asio::this_coro::executor;
    auto localExecutor = local.get_executor();
    auto toPod = makeChunkQueue();
    auto toLocal = makeChunkQueue();
    // Storage goes round between the loops: a steady stream allocates nothing.
    auto recycled = std::make_shared<RecycledBuffers>();
    // Named, not temporaries inside the co_await: GCC 12 destroys those twice.
    auto localSide = async::runOn(localExecutor, relayLocal(std::move(local), toPod, toLocal, recycled));
    auto writing = writePod(channel, toPod, recycled);
    auto reading = readPod(channel, channels, toLocal, recycled);
    auto all = asio::experimental::make_parallel_group(asio::co_spawn(executor, std::move(localSide), asio::deferred),
                                                       asio::co_spawn(executor, std::move(writing), asio::deferred),
                                                       asio::co_spawn(executor, std::move(reading), asio::deferred))
                   .async_wait(EndsTheTunnel{}, asio::use_awaitable);
    auto [order, localError, localEnds, writeError, writeEnds, readError, readEnds] = co_await std::move(all);
    channel->abort();
    rethrowDecidingFailure<3>(order, {localError, writeError, readError}, {localEnds, writeEnds, readEnds});
    co_return true;
}

asio::awaitable<void> handleConnection(std::shared_ptr<Listener> listener, std::shared_ptr<Connection> connection,
                                       tcp::socket socket)
{
    auto& events = *listener->events;
    events.push(events::ConnectionOpened{});
    std::exception_ptr failure;
    std::shared_ptr<PortForwardChannels> channels;
    if (!connection->cancelled) {
        try {
            const auto target = co_await listener->resolve();
            events.push(events::Resolved{target});
            channels = std::make_shared<PortForwardChannels>(target.remotePort);
            // Named, not temporaries inside the co_await: GCC 12 mishandles those.
            KubeWebSocket::QueryItems query{{"ports", std::to_string(target.remotePort)}};
            std::vector<std::string> subprotocols{PortForwardSession::subprotocol};
            auto opening = KubeWebSocket::connect(listener->config, PortForwardSession::streamPath(target),
                                                  std::move(query), std::move(subprotocols));
            auto raw = co_await std::move(opening);
            auto channel = raw.channel;
            // The local socket moves onto a stream loop other than the pod stream's, so that its reads
            // and writes run beside the framing and TLS of the stream.
            auto& loops = async::PinnedLoopGroup::shared();
            auto* localLoop = &loops.next();
            if (localLoop == &asio::query(channel->executor(), asio::execution::context))
                localLoop = &loops.next(); // the same again when there is only one loop
            tcp::socket local(localLoop->get_executor());
            local.assign(tcp::v4(), socket.release());
            auto relaying = async::runOn(channel->executor(), relay(std::move(local), channel, channels));
            co_await std::move(relaying);
        } catch (...) {
            failure = std::current_exception();
        }
    }
    closeLocal(socket); // unless the relay had it
    const bool cancelled = connection->cancelled || async::isCancelled(co_await asio::this_coro::cancellation_state);
    // The server's error text counts however the tunnel ended, and once.
    if (auto text = channels ? channels->errorText() : std::nullopt)
        events.push(events::ConnectionFailed{*text});
    if (failure && !cancelled && !isAborted(failure))
        events.push(events::ConnectionFailed{portForwardErrorText(failure)});
    events.push(events::ConnectionClosed{});
}

void Listener::spawn(tcp::socket socket)
{
    const auto id = nextConnection++;
    auto connection = std::make_shared<Connection>(asio::make_strand(context));
    connections.emplace(id, connection);
    asio::co_spawn(connection->strand, handleConnection(shared_from_this(), connection, std::move(socket)),
                   asio::bind_cancellation_slot(connection->signal.slot(),
                                                [self = shared_from_this(), id](std::exception_ptr) {
                                                    asio::post(self->strand, [self, id] { self->connectionEnded(id); });
                                                }));
}

void Listener::connectionEnded(std::uint64_t id)
{
    connections.erase(id);
    if (connections.empty() && drained)
        drained->cancel();
}

void Listener::stop()
{
    if (stopping)
        return;
    stopping = true;
    boost::system::error_code ignored;
    acceptor.close(ignored);
    for (auto& [id, connection] : connections)
        asio::dispatch(connection->strand, [connection = connection] {
            connection->cancelled = true;
            connection->signal.emit(asio::cancellation_type::all);
        });
}

// Accepts until stopped or the listening socket fails, then waits for every connection to end so
// that Terminated comes last.
asio::awaitable<void> acceptLoop(std::shared_ptr<Listener> listener)
{
    std::optional<std::string> failure;
    for (;;) {
        // Connections run on strands of their own; the socket is bound to the plain loop and used by
        // one strand at a time until it moves to its pod stream's loop.
        auto [error, socket] =
            co_await listener->acceptor.async_accept(listener->context, asio::as_tuple(asio::use_awaitable));
        if (listener->stopping)
            break;
        if (error) {
            failure = error.message();
            break;
        }
        // A reply's last small segment goes to the local client at once, not after its next ACK.
        boost::system::error_code ignored;
        socket.set_option(tcp::no_delay(true), ignored);
        listener->spawn(std::move(socket));
    }
    listener->stop();
    while (!listener->connections.empty()) {
        listener->drained = std::make_shared<asio::steady_timer>(listener->strand, asio::steady_timer::time_point::max());
        auto [ignored] = co_await listener->drained->async_wait(asio::as_tuple(asio::use_awaitable));
        (void)ignored;
    }
    listener->drained.reset();
    listener->events->push(events::Terminated{failure ? PortForwardTermination::failed(*failure)
                                                       : PortForwardTermination::stopped()});
    listener->events->finish();
}

} // namespace

asio::awaitable<std::shared_ptr<PortForwardSession>> PortForwardSession::start(kube::ClientConfiguration config,
                                                                                Resolve resolve,
                                                                                std::uint16_t localPort)
{
    auto events = std::make_shared<PortForwardEventStream>();
    auto& context = async::EventLoopGroup::shared().context();
    auto listener = std::make_shared<Listener>(context, std::move(config), std::move(resolve), events);
    // Only ever the loopback address: a forward is for this computer alone.
    const tcp::endpoint endpoint(asio::ip::make_address_v4("127.0.0.1"), localPort);
    listener->acceptor.open(endpoint.protocol());
    listener->acceptor.set_option(tcp::acceptor::reuse_address(true));
    listener->acceptor.bind(endpoint);
    listener->acceptor.listen();
    boost::system::error_code error;
    const auto bound = listener->acceptor.local_endpoint(error);
    const std::uint16_t port = error || bound.port() == 0 ? localPort : bound.port();

    async::runToCompletion(listener->strand, acceptLoop(listener), "port forward listener");
    std::weak_ptr<Listener> weak = listener;
    co_return std::make_shared<PortForwardSession>(port, events, [weak] {
        if (auto alive = weak.lock())
            asio::dispatch(alive->strand, [alive] { alive->stop(); });
    });
}

PortForwardSession::PortForwardSession(std::uint16_t localPort, std::shared_ptr<PortForwardEventStream> events,
                                       std::function<void()> stop)
    : localPort_(localPort), events_(std::move(events)), stop_(std::move(stop))
{
}

PortForwardSession::~PortForwardSession() { cancel(); }

void PortForwardSession::cancel()
{
    if (stop_)
        stop_();
}

std::string PortForwardSession::streamPath(const Target& target)
{
    // The names may come from a Service's endpoints, that is from the server.
    return client::ApiPath::checked("/api/v1",
                                    {"namespaces", target.namespaceName, "pods", target.pod, "portforward"});
}

} // namespace dorvane::streaming
