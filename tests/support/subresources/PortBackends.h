// The servers behind forwarded pod ports, on 127.0.0.1 and their own thread: a TCP echo, a plain
// HTTP server and an HTTPS server presenting a chosen chain.
#pragma once

#include "tests/support/subresources/SubresourceTypes.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include <cstdint>
#include <optional>
#include <thread>

namespace kubetest {

class PortBackends {
public:
    PortBackends();
    ~PortBackends();
    PortBackends(const PortBackends&) = delete;
    PortBackends& operator=(const PortBackends&) = delete;

    // Starts a server for `backend` and returns its port; throws std::runtime_error for an unusable chain or key.
    std::uint16_t start(const PortBackend& backend);

private:
    boost::asio::io_context context_;
    std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> work_;
    std::thread thread_;
};

}  // namespace kubetest
