// The client configuration of one kubeconfig context: where the API server is, how it is trusted and
// how requests authenticate. Built by the kubeconfig loader; read by the REST client and WebSockets.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace dorvane::kube {

class TokenFileSource;
class ExecCredentialProvider;

// The one way a context authenticates.
namespace auth {

struct None {
    friend bool operator==(const None&, const None&) = default;
};

struct Basic {
    std::string username;
    std::string password;
    friend bool operator==(const Basic&, const Basic&) = default;
};

struct Bearer {
    std::string token;
    friend bool operator==(const Bearer&, const Bearer&) = default;
};

// The token is re-read from its file while the configuration lives.
struct TokenFile {
    std::shared_ptr<TokenFileSource> source;
    friend bool operator==(const TokenFile&, const TokenFile&) = default;
};

// PEM texts, already checked to parse (certificate chain first, then the private key).
struct ClientCertificate {
    std::string certificatePem;
    std::string keyPem;
    friend bool operator==(const ClientCertificate&, const ClientCertificate&) = default;
};

// An exec credential plugin; it may yield a token, a client certificate or both.
struct Exec {
    std::shared_ptr<ExecCredentialProvider> provider;
    friend bool operator==(const Exec&, const Exec&) = default;
};

} // namespace auth

using Authentication =
    std::variant<auth::None, auth::Basic, auth::Bearer, auth::TokenFile, auth::ClientCertificate, auth::Exec>;

// Acting as another user: sent as the Impersonate-* headers on every request.
struct Impersonation {
    std::string user;
    std::vector<std::string> groups;
    std::map<std::string, std::vector<std::string>> extra;

    bool empty() const { return user.empty() && groups.empty() && extra.empty(); }
    friend bool operator==(const Impersonation&, const Impersonation&) = default;
};

struct ClientConfiguration {
    // The API server URL as the kubeconfig writes it ("https://host:6443", maybe with a path prefix).
    std::string server;
    // PEM bundle of the certificate authorities to trust; none means the system's trust roots.
    std::optional<std::string> certificateAuthorityPem;
    bool insecureSkipTlsVerify = false;
    // The name sent as SNI and verified in the server certificate; empty means the URL's host.
    std::string tlsServerName;
    std::string proxyUrl;
    Impersonation impersonation;
    Authentication authentication;

    // A one-line summary for logs: server, trust and the kind of authentication, never a secret.
    std::string description() const;
};

// "none", "basic", "bearer", "token file", "client certificate" or "exec".
const char* authenticationKindName(const Authentication& authentication);

} // namespace dorvane::kube
