// A peer broke SPDY's framing or compression: the session ends with GOAWAY PROTOCOL_ERROR.
#pragma once

#include <stdexcept>
#include <string>

namespace kubetest::spdy {

class ProtocolError : public std::runtime_error {
public:
    explicit ProtocolError(const std::string& what) : std::runtime_error("spdy: " + what) {}
};

}  // namespace kubetest::spdy
