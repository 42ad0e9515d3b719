// Reaches the backend behind a pod port as the kubelet reaches a port inside the pod, for every kind of
// port forward; a port without a backend is refused with the kubelet's message.
#pragma once

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <cstdint>
#include <memory>
#include <string>

namespace kubetest {

class SubresourceState;

class PodPortDialer {
public:
    struct Result {
        std::unique_ptr<boost::asio::ip::tcp::socket> socket;   // none when it failed
        std::string failure;   // "error forwarding port 80 to pod web, uid …: failed to connect to …"
    };

    PodPortDialer(const SubresourceState& state, std::string ns, std::string pod, std::string uid);
    boost::asio::awaitable<Result> dial(std::uint16_t port, boost::asio::any_io_executor executor) const;

    // The text a failed forward of `port` reports on its error stream.
    std::string failure(const std::string& port, const std::string& why) const;

private:
    const SubresourceState& state_;
    std::string namespace_;
    std::string pod_;
    std::string uid_;
};

}  // namespace kubetest
