// What every connection to a context's API server carries: the Authorization header, the TLS setup
// and the impersonation headers. The REST client and the WebSocket connect both call these.
#pragma once

#include "Platform/kube/ClientConfiguration.h"

#include <boost/asio/awaitable.hpp>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct ssl_st;

namespace boost::asio::ssl {
class context;
}

namespace dorvane::client {

// The value of the "Authorization" header, or none for no header. Basic, bearer, token file and
// client certificate answer at once (an unreadable token file gives none, and the next call reads
// it again). An exec plugin may run first; its failure throws kube::ExecCredentialError, whose
// description names the command, its exit status and stderr. A token holding a CR, LF or another
// control character throws CredentialHeaderError naming where it came from.
boost::asio::awaitable<std::optional<std::string>> makeAuthorizationHeader(const kube::ClientConfiguration& config);

// The client TLS context of a configuration: TLS 1.2 at least, always; peer verification against
// the configured authorities (else the system's trust roots) unless verification is skipped; the
// client certificate when the configuration has one. Never fails: the PEM texts were checked when
// the kubeconfig was loaded. An exec plugin's client certificate is not known here; use
// TLSContextProvider for connections of such a context.
std::shared_ptr<boost::asio::ssl::context> makeTLSConfiguration(const kube::ClientConfiguration& config);

// Per connection, before the handshake (pass stream.native_handle()): sets SNI and the name the
// server certificate must carry, tls-server-name when given, else urlHost. An IP address is checked
// against the certificate's IP addresses and is not sent as SNI. Does nothing to the name check when
// verification is skipped. Throws std::runtime_error when OpenSSL refuses the name.
void prepareTLSConnection(ssl_st* connection, const kube::ClientConfiguration& config, const std::string& urlHost);

// The TLS context to open new connections with. For every authentication but an exec plugin it is
// the one context made at construction. For an exec plugin, current() runs (or reuses the cached
// answer of) the plugin and, when it yields a client certificate that differs from the last one,
// builds a fresh context with it; connections opened with an older context may be kept until they
// close. Thread-safe.
class TLSContextProvider {
public:
    explicit TLSContextProvider(kube::ClientConfiguration config);

    boost::asio::awaitable<std::shared_ptr<boost::asio::ssl::context>> current();

    const kube::ClientConfiguration& config() const { return config_; }

private:
    kube::ClientConfiguration config_;
    std::mutex mutex_;
    std::shared_ptr<boost::asio::ssl::context> context_;
    std::string certificatePem_; // of the exec credential context_ was built with
};

// The impersonation headers of a configuration, in order: "Impersonate-User", one
// "Impersonate-Group" per group, one "Impersonate-Extra-<key>" per value (the key percent-encoded
// as the API server expects). Empty when the context impersonates no one. A value holding a CR, LF
// or another control character throws CredentialHeaderError.
std::vector<std::pair<std::string, std::string>> impersonationHeaders(const kube::ClientConfiguration& config);

// Adds the impersonation headers to a Beast request (or anything with insert(name, value)).
template <typename Request>
void applyImpersonationHeaders(Request& request, const kube::ClientConfiguration& config)
{
    for (const auto& [name, value] : impersonationHeaders(config))
        request.insert(name, value);
}

} // namespace dorvane::client
