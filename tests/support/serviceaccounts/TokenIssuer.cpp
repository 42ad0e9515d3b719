#include "tests/support/serviceaccounts/TokenIssuer.h"

#include "tests/support/Json.h"

#include <boost/json.hpp>

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <stdexcept>

namespace kubetest {
namespace {

std::string base64url(std::string_view bytes) {
    std::string text = json::base64(bytes);
    while (!text.empty() && text.back() == '=') text.pop_back();
    for (char& c : text) c = c == '+' ? '-' : c == '/' ? '_' : c;
    return text;
}

std::string bigNumber(EVP_PKEY* key, const char* name) {
    BIGNUM* number = nullptr;
    if (EVP_PKEY_get_bn_param(key, name, &number) != 1) throw std::runtime_error("kubetest: no RSA key parameter");
    std::string bytes(static_cast<std::size_t>(BN_num_bytes(number)), '\0');
    BN_bn2bin(number, reinterpret_cast<unsigned char*>(bytes.data()));
    BN_free(number);
    return bytes;
}

}  // namespace

struct TokenIssuer::Key {
    EVP_PKEY* pkey = nullptr;
    std::string id;
    std::string modulus;    // base64url
    std::string exponent;   // base64url
    ~Key() { EVP_PKEY_free(pkey); }
};

TokenIssuer::TokenIssuer() = default;
TokenIssuer::~TokenIssuer() = default;

const TokenIssuer::Key& TokenIssuer::key() const {
    std::call_once(made_, [this] {
        auto key = std::make_unique<Key>();
        key->pkey = EVP_RSA_gen(2048);
        if (!key->pkey) throw std::runtime_error("kubetest: cannot make the service account signing key");
        key->modulus = base64url(bigNumber(key->pkey, OSSL_PKEY_PARAM_RSA_N));
        key->exponent = base64url(bigNumber(key->pkey, OSSL_PKEY_PARAM_RSA_E));
        // As the API server names its key: the SHA-256 of the public key's DER form.
        unsigned char* der = nullptr;
        int size = i2d_PUBKEY(key->pkey, &der);
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int digestSize = 0;
        EVP_Digest(der, static_cast<std::size_t>(size), digest, &digestSize, EVP_sha256(), nullptr);
        OPENSSL_free(der);
        key->id = base64url(std::string_view(reinterpret_cast<const char*>(digest), digestSize));
        key_ = std::move(key);
    });
    return *key_;
}

std::string TokenIssuer::issue(const ServiceAccountClaims& claims) const {
    boost::json::object header;
    header["alg"] = "RS256";
    header["kid"] = key().id;
    auto seconds = [](std::chrono::system_clock::time_point at) {
        return std::chrono::duration_cast<std::chrono::seconds>(at.time_since_epoch()).count();
    };
    boost::json::array audiences;
    for (const auto& audience : claims.audiences) audiences.emplace_back(audience);
    if (audiences.empty()) audiences.emplace_back(issuerUrl);
    boost::json::object payload;
    payload["aud"] = audiences;
    payload["exp"] = seconds(claims.issuedAt + claims.lifetime);
    payload["iat"] = seconds(claims.issuedAt);
    payload["iss"] = issuerUrl;
    payload["jti"] = json::randomUid();
    boost::json::object account;
    account["name"] = claims.name;
    account["uid"] = claims.uid;
    boost::json::object kubernetes;
    kubernetes["namespace"] = claims.namespaceName;
    kubernetes["serviceaccount"] = account;
    payload["kubernetes.io"] = kubernetes;
    payload["nbf"] = seconds(claims.issuedAt);
    payload["sub"] = "system:serviceaccount:" + claims.namespaceName + ":" + claims.name;

    std::string signedPart = base64url(json::write(header)) + "." + base64url(json::write(payload));
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    std::size_t size = 0;
    std::string signature;
    bool ok = EVP_DigestSignInit(context, nullptr, EVP_sha256(), nullptr, key().pkey) == 1 &&
              EVP_DigestSign(context, nullptr, &size, reinterpret_cast<const unsigned char*>(signedPart.data()),
                             signedPart.size()) == 1;
    if (ok) {
        signature.resize(size);
        ok = EVP_DigestSign(context, reinterpret_cast<unsigned char*>(signature.data()), &size,
                            reinterpret_cast<const unsigned char*>(signedPart.data()), signedPart.size()) == 1;
        signature.resize(size);
    }
    EVP_MD_CTX_free(context);
    if (!ok) throw std::runtime_error("kubetest: cannot sign a service account token");
    return signedPart + "." + base64url(signature);
}

boost::json::object TokenIssuer::openidConfiguration(const std::string& serverUrl) const {
    boost::json::object out;
    out["issuer"] = issuerUrl;
    out["jwks_uri"] = serverUrl + "/openid/v1/jwks";
    out["response_types_supported"] = boost::json::array{"id_token"};
    out["subject_types_supported"] = boost::json::array{"public"};
    out["id_token_signing_alg_values_supported"] = boost::json::array{"RS256"};
    return out;
}

boost::json::object TokenIssuer::keySet() const {
    boost::json::object entry;
    entry["use"] = "sig";
    entry["kty"] = "RSA";
    entry["kid"] = key().id;
    entry["alg"] = "RS256";
    entry["n"] = key().modulus;
    entry["e"] = key().exponent;
    boost::json::object out;
    out["keys"] = boost::json::array{entry};
    return out;
}

}  // namespace kubetest
