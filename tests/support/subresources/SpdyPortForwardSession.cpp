#include "tests/support/subresources/SpdyPortForwardSession.h"
#include "tests/support/async/NoThrow.h"

#include "tests/support/ApiError.h"
#include "tests/support/ServerState.h"
#include "tests/support/spdy/TunnelTransport.h"
#include "tests/support/spdy/UpgradedTransport.h"
#include "tests/support/subresources/ChannelSocket.h"
#include "tests/support/subresources/ConnectionDrop.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

#include <algorithm>
#include <cctype>

namespace kubetest {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
using asio::ip::tcp;

const std::string streamProtocol = "portforward.k8s.io";
const std::string tunnelProtocol = "SPDY/3.1+portforward.k8s.io";


bool mentions(std::string text, const std::string& lowerWord) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text.find(lowerWord) != std::string::npos;
}

// The values of a header sent once or several times (the connection joins repeats with ", ").
std::vector<std::string> listed(const std::string& header) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < header.size()) {
        auto comma = std::min(header.find(',', start), header.size());
        auto first = header.find_first_not_of(" \t", start);
        if (first < comma) out.push_back(header.substr(first, header.find_last_not_of(" \t", comma - 1) - first + 1));
        start = comma + 1;
    }
    return out;
}

std::optional<std::uint16_t> portNumber(const std::string& text) {
    if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
    unsigned long number = std::stoul(text);
    if (number < 1 || number > 65535) return std::nullopt;
    return static_cast<std::uint16_t>(number);
}

void closeSocket(tcp::socket& socket) {
    boost::system::error_code ignored;
    socket.shutdown(tcp::socket::shutdown_both, ignored);
    socket.close(ignored);
}

}  // namespace

std::optional<ApiResponse> SpdyPortForwardSession::open(ServerState& state, const ApiRequest& request,
                                                        const std::string& ns, const std::string& pod,
                                                        const std::string& uid) {
    Carrier carrier = Carrier::upgrade;
    std::string protocol;
    std::string upgrade = request.header("upgrade");
    if (mentions(upgrade, "websocket")) {
        auto offered = ChannelSocket::offered(request);
        if (!state.subresources.portForwardTunnel() ||
            std::find(offered.begin(), offered.end(), tunnelProtocol) == offered.end())
            return std::nullopt;
        carrier = Carrier::tunnel;
        protocol = tunnelProtocol;
    } else if (mentions(upgrade, "spdy/3.1")) {
        // A client naming no stream protocol is an old one, served as it was.
        auto offered = listed(request.header("x-stream-protocol-version"));
        if (!offered.empty()) {
            if (std::find(offered.begin(), offered.end(), streamProtocol) == offered.end()) {
                std::string list;
                for (const auto& name : offered) list += (list.empty() ? "" : " ") + name;
                throw ApiError(403, "Forbidden", "unable to upgrade: unable to negotiate protocol: client supports [" +
                                                     list + "], server accepts [" + streamProtocol + "]");
            }
            protocol = streamProtocol;
        }
    } else {
        return std::nullopt;
    }
    ApiResponse response;
    response.upgrade = std::make_shared<SpdyPortForwardSession>(state, carrier, protocol,
                                                                PodPortDialer(state.subresources, ns, pod, uid));
    return response;
}

SpdyPortForwardSession::SpdyPortForwardSession(ServerState& state, Carrier carrier, std::string protocol,
                                               PodPortDialer dialer)
    : state_(state), carrier_(carrier), protocol_(std::move(protocol)), dialer_(std::move(dialer)) {}

void SpdyPortForwardSession::kill(ConnectionDrop how) {
    if (!executor_) return;
    asio::post(*executor_, [self = shared_from_this(), how] {
        if (self->stream_) dropConnection(beast::get_lowest_layer(*self->stream_).socket(), how);
    });
}

asio::awaitable<void> SpdyPortForwardSession::serve(Stream& stream, const ApiRequest& request) {
    auto self = shared_from_this();
    executor_ = stream.get_executor();
    stream_ = &stream;
    struct Detach {
        SpdyPortForwardSession& session;
        ~Detach() { session.stream_ = nullptr; }
    } detach{*this};

    std::unique_ptr<spdy::Transport> transport;
    if (carrier_ == Carrier::tunnel) {
        auto tunnel = std::make_unique<spdy::TunnelTransport>(stream);
        bool accepted = co_await tunnel->accept(request, protocol_);
        if (!accepted) co_return;
        transport = std::move(tunnel);
    } else {
        auto upgraded = std::make_unique<spdy::UpgradedTransport>(stream);
        bool accepted = co_await upgraded->accept(protocol_);
        if (!accepted) co_return;
        transport = std::move(upgraded);
    }
    state_.subresources.addForward(self);

    forwardEnded_.emplace(stream.get_executor());
    forwardEnded_->expires_at(asio::steady_timer::time_point::max());
    spdy::Session session(*transport, *this, stream.get_executor());
    session_ = &session;
    co_await session.run();
    // The forwards use the session until they end: stop them, and wait for them before it goes.
    closeBackends();
    while (forwards_ > 0) {
        boost::system::error_code ec;
        co_await forwardEnded_->async_wait(noThrow(ec));
    }
    session_ = nullptr;
}

SpdyPortForwardSession::Pair* SpdyPortForwardSession::pairOf(std::uint32_t streamId) {
    auto request = requestOf_.find(streamId);
    if (request == requestOf_.end()) return nullptr;
    auto pair = pairs_.find(request->second);
    return pair == pairs_.end() ? nullptr : &pair->second;
}

void SpdyPortForwardSession::opened(std::uint32_t streamId, const spdy::Headers& headers) {
    auto header = [&](const std::string& name) {
        auto found = headers.find(name);
        return found == headers.end() ? std::string() : found->second;
    };
    std::string type = header("streamtype");
    if (type != "data" && type != "error") {
        session_->reset(streamId, spdy::StreamStatus::protocolError);
        return;
    }
    std::string requestId = header("requestid");
    // Clients from before requestID open the error stream, then the data stream, with consecutive odd ids.
    if (requestId.empty()) requestId = "stream " + std::to_string(type == "error" ? streamId : streamId - 2);
    Pair& pair = pairs_[requestId];
    auto& slot = type == "data" ? pair.dataStream : pair.errorStream;
    if (slot || pair.connecting) {
        session_->reset(streamId, spdy::StreamStatus::streamInUse);
        return;
    }
    slot = streamId;
    requestOf_[streamId] = requestId;
    if (pair.port.empty()) pair.port = header("port");
    if (!pair.dataStream || !pair.errorStream) return;
    pair.connecting = true;
    ++forwards_;
    asio::co_spawn(*executor_, [self = shared_from_this(), requestId] { return self->forward(requestId); }, asio::detached);
}

asio::awaitable<void> SpdyPortForwardSession::forward(std::string requestId) {
    struct Ending {
        SpdyPortForwardSession& session;
        std::string requestId;
        ~Ending() {
            if (auto found = session.pairs_.find(requestId); found != session.pairs_.end()) {
                session.requestOf_.erase(*found->second.dataStream);
                session.requestOf_.erase(*found->second.errorStream);
                session.pairs_.erase(found);
            }
            --session.forwards_;
            session.forwardEnded_->cancel();
        }
    } ending{*this, requestId};
    Pair& pair = pairs_.at(requestId);
    std::uint32_t data = *pair.dataStream, error = *pair.errorStream;
    auto fail = [&](const std::string& message) -> asio::awaitable<void> {
        co_await session_->send(error, message);
        session_->finish(error);
        session_->finish(data);
    };

    auto port = portNumber(pair.port);
    if (!port) {
        co_await fail(dialer_.failure(pair.port, "invalid port \"" + pair.port + "\""));
        co_return;
    }
    auto dialed = co_await dialer_.dial(*port, *executor_);
    if (!dialed.socket) {
        co_await fail(dialed.failure);
        co_return;
    }
    auto backend = std::shared_ptr<tcp::socket>(std::move(dialed.socket));
    if (closing_ || pair.abandoned) {
        closeSocket(*backend);
        co_return;
    }
    // What the client sent while the backend was being reached goes first; nothing else writes meanwhile.
    while (!pair.early.empty()) {
        std::string early = std::move(pair.early);
        pair.early.clear();
        boost::system::error_code ec;
        co_await asio::async_write(*backend, asio::buffer(early), noThrow(ec));
    }
    pair.backend = backend;
    if (pair.clientFinished) {
        boost::system::error_code ignored;
        backend->shutdown(tcp::socket::shutdown_send, ignored);
    }
    std::string buffer(64 * 1024, '\0');
    for (;;) {
        boost::system::error_code ec;
        std::size_t n = co_await backend->async_read_some(asio::buffer(buffer), noThrow(ec));
        if (ec) break;
        co_await session_->send(data, std::string_view(buffer.data(), n));
    }
    // The backend is done: the client reads to the end of both streams before it lets the connection go.
    session_->finish(data);
    session_->finish(error);
    closeSocket(*backend);
}

asio::awaitable<void> SpdyPortForwardSession::received(std::uint32_t streamId, std::string_view bytes) {
    Pair* pair = pairOf(streamId);
    // Only the data stream carries bytes to the backend; anything on an error stream means nothing.
    if (!pair || pair->dataStream != streamId) co_return;
    if (!pair->backend) {
        pair->early.append(bytes);
        co_return;
    }
    auto backend = pair->backend;
    boost::system::error_code ec;
    co_await asio::async_write(*backend, asio::buffer(bytes.data(), bytes.size()), noThrow(ec));
}

void SpdyPortForwardSession::ended(std::uint32_t streamId, bool reset) {
    Pair* pair = pairOf(streamId);
    if (!pair || (!reset && pair->dataStream != streamId)) return;
    if (reset) {
        pair->abandoned = true;
        if (pair->backend) closeSocket(*pair->backend);
        return;
    }
    // The client sent all it will: the backend sees the end of its input and may still answer.
    pair->clientFinished = true;
    if (pair->backend) {
        boost::system::error_code ignored;
        pair->backend->shutdown(tcp::socket::shutdown_send, ignored);
    }
}

void SpdyPortForwardSession::closeBackends() {
    closing_ = true;
    for (auto& [id, pair] : pairs_)
        if (pair.backend) closeSocket(*pair.backend);
}

}  // namespace kubetest
