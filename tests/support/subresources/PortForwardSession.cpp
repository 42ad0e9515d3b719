#include "tests/support/subresources/PortForwardSession.h"

#include "tests/support/ApiError.h"
#include "tests/support/Json.h"
#include "tests/support/ServerState.h"
#include "tests/support/subresources/ChannelSocket.h"
#include "tests/support/subresources/ConnectionDrop.h"
#include "tests/support/subresources/ForwardedBackend.h"
#include "tests/support/subresources/PodPortDialer.h"
#include "tests/support/subresources/QueryValues.h"
#include "tests/support/subresources/SpdyPortForwardSession.h"

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <algorithm>

namespace kubetest {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
using asio::ip::tcp;
using namespace boost::asio::experimental::awaitable_operators;


std::vector<std::uint16_t> requestedPorts(const ApiRequest& request) {
    std::vector<std::uint16_t> out;
    for (const char* name : {"ports", "port"})
        for (const auto& value : queryValues(request.rawQuery, name)) {
            std::size_t start = 0;
            while (start <= value.size()) {
                auto comma = value.find(',', start);
                std::string item = value.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
                std::size_t used = 0;
                long number = 0;
                try {
                    number = std::stol(item, &used);
                } catch (const std::exception&) {
                    used = 0;
                }
                if (used == 0 || used != item.size() || number < 1 || number > 65535)
                    throw ApiError::badRequest("invalid port \"" + item + "\": it must be between 1 and 65535");
                out.push_back(static_cast<std::uint16_t>(number));
                if (comma == std::string::npos) break;
                start = comma + 1;
            }
        }
    return out;
}

std::string portPrefix(std::uint16_t port) {
    return std::string{static_cast<char>(port & 0xff), static_cast<char>(port >> 8)};
}

}  // namespace

ApiResponse PortForwardSession::open(ServerState& state, const ResourceTarget& target, const ApiRequest& request) {
    ObjectPtr pod;
    {
        ObjectStore::Transaction tx(state.store);
        pod = tx.get(target.type.id(), target.namespaceName, target.name);
    }
    if (!pod) throw ApiError::notFound(target.type, target.name);
    std::string phase = json::text(*pod, "status.phase");
    if (!phase.empty() && phase != "Running")
        throw ApiError::badRequest("unable to upgrade connection: pod is not running. Current status=" + phase);
    // SPDY names its ports per stream; the WebSocket channels take them from the query.
    if (auto spdy = SpdyPortForwardSession::open(state, request, target.namespaceName, target.name,
                                                 json::text(*pod, "metadata.uid")))
        return *spdy;
    auto ports = requestedPorts(request);
    if (ports.empty()) throw ApiError::badRequest("query parameter \"ports\" is required");
    if (!ChannelSocket::requested(request)) throw ApiError::badRequest("Upgrade request required");
    auto offered = ChannelSocket::offered(request);
    std::string chosen;
    if (!offered.empty()) {
        if (std::find(offered.begin(), offered.end(), v4ChannelProtocol) == offered.end()) {
            std::string list;
            for (const auto& name : offered) list += (list.empty() ? "" : " ") + name;
            throw ApiError::badRequest("unable to upgrade connection: requested protocol(s) are not supported: [" + list +
                                       "]; supports [" + v4ChannelProtocol + "]");
        }
        chosen = v4ChannelProtocol;
    }
    ApiResponse response;
    response.upgrade = std::make_shared<PortForwardSession>(state, chosen, target.namespaceName, target.name,
                                                            json::text(*pod, "metadata.uid"), std::move(ports));
    return response;
}

PortForwardSession::PortForwardSession(ServerState& state, std::string subprotocol, std::string ns, std::string pod,
                                       std::string uid, std::vector<std::uint16_t> ports)
    : state_(state), subprotocol_(std::move(subprotocol)), namespace_(std::move(ns)), pod_(std::move(pod)),
      uid_(std::move(uid)), ports_(std::move(ports)) {}

void PortForwardSession::kill(ConnectionDrop how) {
    if (!executor_) return;
    asio::post(*executor_, [self = shared_from_this(), how] {
        if (self->stream_) dropConnection(beast::get_lowest_layer(*self->stream_).socket(), how);
    });
}

asio::awaitable<void> PortForwardSession::serve(Stream& stream, const ApiRequest& request) {
    auto self = shared_from_this();
    executor_ = stream.get_executor();
    stream_ = &stream;
    struct Detach {
        PortForwardSession& session;
        ~Detach() { session.stream_ = nullptr; }
    } detach{*this};
    ChannelSocket socket(stream);
    if (!co_await socket.accept(request, subprotocol_)) co_return;
    state_.subresources.addForward(self);

    // The backends' sockets live on the backend loop: this connection's thread only frames and
    // encrypts, whatever executor it has.
    std::vector<std::shared_ptr<ForwardedBackend>> backends;
    std::size_t active = 0;
    PodPortDialer dialer(state_.subresources, namespace_, pod_, uid_);
    const auto backendExecutor = state_.subresources.backendExecutor();
    for (std::size_t i = 0; i < ports_.size(); ++i) {
        auto data = static_cast<unsigned char>(2 * i), error = static_cast<unsigned char>(2 * i + 1);
        socket.send(data, portPrefix(ports_[i]));
        socket.send(error, portPrefix(ports_[i]));
        auto dialed = co_await dialer.dial(ports_[i], backendExecutor);
        if (dialed.socket) ++active;
        else socket.send(error, dialed.failure);
        backends.push_back(dialed.socket ? ForwardedBackend::start(std::move(dialed.socket)) : nullptr);
    }
    if (active == 0) socket.finish();
    // A data chunk's storage goes back to its backend once written, for the next read.
    socket.onWritten([&backends](std::string message) {
        if (message.empty()) return;
        const auto channel = static_cast<unsigned char>(message.front());
        if (channel % 2 == 0 && channel / 2u < backends.size() && backends[channel / 2u])
            backends[channel / 2u]->giveBack(std::move(message));
    });

    auto closeBackends = [&] {
        for (auto& backend : backends)
            if (backend) backend->close();
    };
    auto pump = [&](std::size_t i) -> asio::awaitable<void> {
        if (!backends[i]) co_return;
        while (auto chunk = co_await backends[i]->receive()) {
            // What the client has not taken yet holds the backend back.
            co_await socket.room();
            chunk->front() = static_cast<char>(2 * i);
            socket.send(std::move(*chunk));
        }
        // The backend ended its side: once every port has, the forward ends normally.
        if (--active == 0) socket.finish();
    };
    std::function<asio::awaitable<void>(std::size_t)> pumps = [&](std::size_t i) -> asio::awaitable<void> {
        if (i >= backends.size()) co_return;
        co_await (pump(i) && pumps(i + 1));
    };
    auto reads = [&]() -> asio::awaitable<void> {
        while (auto message = co_await socket.receive()) {
            if (message->size() < 2) continue;
            std::size_t channel = static_cast<unsigned char>((*message)[0]);
            std::size_t i = channel / 2;
            if (channel % 2 != 0 || i >= backends.size() || !backends[i]) continue;
            // Dropped once the backend is closed; waits while the backend is behind.
            co_await backends[i]->send(message->substr(1));
        }
        closeBackends();
    };
    co_await (reads() && socket.writeLoop() && pumps(0));
    closeBackends();
    // Briefly: both loops of a closed backend end at once.
    for (auto& backend : backends)
        if (backend) backend->join();
}

}  // namespace kubetest
