// A response body written piece by piece as it is produced, in chunked encoding (a followed log).
#pragma once

#include <boost/asio/awaitable.hpp>

#include <optional>
#include <string>

namespace kubetest {

class ResponseStream {
public:
    virtual ~ResponseStream() = default;
    // The next piece of the body, waiting for it as long as it takes; none at the end.
    virtual boost::asio::awaitable<std::optional<std::string>> next() = 0;
    // At the end, the connection stays open until the peer goes rather than ending the body.
    virtual bool holdOpen() const = 0;
    // At the end, the connection is closed abruptly, without the body's last chunk.
    virtual bool dropAtEnd() const { return false; }
};

}  // namespace kubetest
