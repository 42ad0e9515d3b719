// Checks of the PEM texts a kubeconfig or a credential plugin hands over, so that a bad certificate
// or key is reported when it is read, not as a failed handshake later.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace dorvane::kube {

// How many certificates a PEM bundle holds; empty when a block in it does not parse.
std::optional<std::size_t> countPemCertificates(const std::string& pem);

// Empty when the chain parses, the key parses and the key belongs to the first certificate;
// otherwise the reason, as a sentence fragment ("the private key does not match the certificate").
std::optional<std::string> checkClientCertificate(const std::string& certificatePem, const std::string& keyPem);

} // namespace dorvane::kube
