// A connection, TLS or protocol failure of the HTTP client, before or during a response.
#pragma once

#include <boost/system/error_code.hpp>

#include <stdexcept>
#include <string>

namespace dorvane::client {

class HttpClientError : public std::runtime_error {
public:
    enum class Kind { connect, tls, protocol, closed, timedOut };

    HttpClientError(Kind kind, std::string description, boost::system::error_code code = {});

    Kind kind() const { return kind_; }
    const boost::system::error_code& code() const { return code_; }
    std::string description() const { return what(); }

    // Whether the failure came before any byte of the request left (no connection, a failed TLS
    // handshake, a first write that failed): a write that fails so has not reached the server.
    bool beforeSending() const { return beforeSending_; }
    HttpClientError sentNothing() const;

private:
    Kind kind_;
    boost::system::error_code code_;
    bool beforeSending_ = false;
};

} // namespace dorvane::client
