// A credential or impersonation value that cannot be sent in its request header.
#pragma once

#include <stdexcept>
#include <string>

namespace dorvane::client {

// A CR or LF in a header value would end the header early, and on a kept-alive connection the rest
// would reach the server as a request of its own; other control characters are refused by servers.
// The value itself is never part of the message: it is usually a secret.
class CredentialHeaderError : public std::runtime_error {
public:
    // `source` says where the value came from ("the token of the kubeconfig user").
    CredentialHeaderError(std::string source, std::string header);

    const std::string& header() const { return header_; }
    std::string description() const { return what(); }

private:
    std::string header_;
};

} // namespace dorvane::client
