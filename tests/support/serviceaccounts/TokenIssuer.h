// The service account token issuer: an RSA key made when first needed, signed JWTs (RS256) for TokenRequests, and
// the OpenID discovery documents that let others check them (/.well-known/openid-configuration and
// /openid/v1/jwks).
#pragma once

#include <boost/json/object.hpp>

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace kubetest {

struct ServiceAccountClaims {
    std::string namespaceName;
    std::string name;
    std::string uid;
    std::vector<std::string> audiences;   // empty: the issuer's own
    std::chrono::system_clock::time_point issuedAt;
    std::chrono::seconds lifetime{3600};
};

class TokenIssuer {
public:
    static constexpr const char* issuerUrl = "https://kubernetes.default.svc.cluster.local";

    TokenIssuer();
    ~TokenIssuer();
    TokenIssuer(const TokenIssuer&) = delete;
    TokenIssuer& operator=(const TokenIssuer&) = delete;

    // header.payload.signature, each part base64url without padding.
    std::string issue(const ServiceAccountClaims& claims) const;
    // `serverUrl` is where the key set is served ("https://127.0.0.1:<port>").
    boost::json::object openidConfiguration(const std::string& serverUrl) const;
    boost::json::object keySet() const;

private:
    struct Key;
    // Made on first use: most servers of the tests never sign a token.
    const Key& key() const;

    mutable std::once_flag made_;
    mutable std::unique_ptr<Key> key_;
};

}  // namespace kubetest
