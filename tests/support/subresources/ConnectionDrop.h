// Dropping a running stream's socket for the kill switch.
#pragma once

#include "tests/support/subresources/SubresourceTypes.h"

#include <boost/asio/ip/tcp.hpp>

namespace kubetest {

// Drops `socket` at once, the way `how` says.
void dropConnection(boost::asio::ip::tcp::socket& socket, ConnectionDrop how);

}  // namespace kubetest
