/*
 * Connects to the local port that stands in for a pod's port and hands the open socket to the
 * caller. The subresource state is held by reference and must outlive the dialer. Failures to
 * connect come back as text in the result and are not thrown.
 */
#include "tests/support/subresources/PodPortDialer.h"

#include "tests/support/subresources/SubresourceState.h"

#include <boost/asio/redirect_error.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace kubetest {
namespace {

namespace asio = boost::asio;
using asio::ip::tcp;

}  // namespace

PodPortDialer::PodPortDialer(const SubresourceState& state, std::string ns, std::string pod, std::string uid)
    : state_(state), namespace_(std::move(ns)), pod_(std::move(pod)), uid_(std::move(uid)) {}

std::string PodPortDialer::failure(const std::string& port, const std::string& why) const {
    return "error forwarding port " + port + " to pod " + pod_ + ", uid " + uid_ + ": " + why;
}

asio::awaitable<PodPortDialer::Result> PodPortDialer::dial(std::uint16_t port, asio::any_io_executor executor) const {
    // Stays the reason when the port has no backend; a failed connect replaces it with its own
    // message.
    std::string why = "connection refused";
    if (auto backend = state_.backendPort(namespace_, pod_, port)) {
        auto socket = std::make_unique<tcp::socket>(executor);
        boost::system::error_code ec;
        co_await socket->async_connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), *backend),
                                       asio::redirect_error(asio::use_awaitable, ec));
        if (!ec) {
            boost::system::error_code ignored;
            // Small writes go out at once; a failure to set this is ignored, since the connection
            // works without it.
            socket->set_option(tcp::no_delay(true), ignored);
            co_return Result{std::move(socket), {}};
        }
        why = ec.message();
    }
    co_return Result{nullptr, failure(std::to_string(port), "failed to connect to localhost:" + std::to_string(port) +
                                                                " inside namespace of the pod: " + why)};
}

}  // namespace kubetest
