#include "tests/support/subresources/ConnectionDrop.h"

namespace kubetest {

void dropConnection(boost::asio::ip::tcp::socket& socket, ConnectionDrop how) {
    boost::system::error_code ignored;
    if (how == ConnectionDrop::reset)
        socket.set_option(boost::asio::socket_base::linger(true, 0), ignored);  // close() then sends an RST
    else
        socket.shutdown(boost::asio::ip::tcp::socket::shutdown_both, ignored);
    socket.close(ignored);
}

}  // namespace kubetest
