// One client connection: TLS, HTTP/1.1 keep-alive, authentication, the fault switches, and the
// chunked body of watches.
#pragma once

#include "tests/support/ApiExchange.h"
#include "tests/support/ServerState.h"
#include "Platform/tls/TlsStream.h"

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/tcp_stream.hpp>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace kubetest {

class ResponseStream;

class HttpConnection : public std::enable_shared_from_this<HttpConnection> {
public:
    HttpConnection(ServerState& state, boost::asio::ssl::context& tls, boost::asio::ip::tcp::socket socket);

    void start();
    // Closes the connection from any thread; pending work ends.
    void close();
    // Wakes an open watch so that it looks at its queue and the bookmark switch.
    void wake();

private:
    using Stream = dorvane::tls::TlsStream<boost::beast::tcp_stream>;

    boost::asio::awaitable<void> run();
    // Sends the answer; false when the connection must end.
    boost::asio::awaitable<bool> answer(const ApiRequest& request, const std::optional<Fault>& fault, bool keepAlive);
    // Keeps the server time of a plain answer for lastAnswerTime().
    void recordAnswerTime(long long builtNs, long long writtenNs);
    // A body from this size on goes out beside its head in one write rather than copied behind it.
    static constexpr std::size_t separateBodyBytes = 1024 * 1024;
    boost::asio::awaitable<void> serveWatch(const WatchPlan& plan, const std::optional<Fault>& fault);
    boost::asio::awaitable<void> serveStream(ResponseStream& body, const ApiResponse& response, const std::optional<Fault>& fault);
    // Writes `bytes` and then `more` in one write.
    boost::asio::awaitable<bool> write(std::string_view bytes, std::string_view more = {});
    boost::asio::awaitable<void> waitForPeer(std::chrono::milliseconds limit);
    // Whether the next request starts within the server's idle limit.
    boost::asio::awaitable<bool> awaitNextRequest();
    boost::asio::awaitable<void> closeGracefully();
    std::string head(int status, const std::string& contentType, const std::vector<std::pair<std::string, std::string>>& extra,
                     const std::optional<Fault>& fault) const;
    std::optional<UserInfo> certificateUser();
    void abort();

    ServerState& state_;
    Stream stream_;
    boost::asio::steady_timer wake_;
    std::atomic<bool> closed_{false};
};

}  // namespace kubetest
