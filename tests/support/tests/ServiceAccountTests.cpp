#include "tests/support/tests/ServerFixture.h"

#include "tests/support/Json.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>

#include <thread>

namespace kubetest::testing {
namespace {

std::string fromBase64url(std::string text) {
    for (char& c : text) c = c == '-' ? '+' : c == '_' ? '/' : c;
    while (text.size() % 4) text += '=';
    return json::unbase64(text).value_or("");
}

std::vector<std::string> parts(const std::string& token) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (std::size_t dot; (dot = token.find('.', start)) != std::string::npos; start = dot + 1) out.push_back(token.substr(start, dot - start));
    out.push_back(token.substr(start));
    return out;
}

// Checks an RS256 signature with the key of a JWKS entry, as a relying party would.
bool verifies(const std::string& token, const boost::json::object& key) {
    auto pieces = parts(token);
    if (pieces.size() != 3) return false;
    std::string n = fromBase64url(std::string(key.at("n").as_string()));
    std::string e = fromBase64url(std::string(key.at("e").as_string()));
    BIGNUM* modulus = BN_bin2bn(reinterpret_cast<const unsigned char*>(n.data()), static_cast<int>(n.size()), nullptr);
    BIGNUM* exponent = BN_bin2bn(reinterpret_cast<const unsigned char*>(e.data()), static_cast<int>(e.size()), nullptr);
    OSSL_PARAM_BLD* build = OSSL_PARAM_BLD_new();
    OSSL_PARAM_BLD_push_BN(build, OSSL_PKEY_PARAM_RSA_N, modulus);
    OSSL_PARAM_BLD_push_BN(build, OSSL_PKEY_PARAM_RSA_E, exponent);
    OSSL_PARAM* params = OSSL_PARAM_BLD_to_param(build);
    EVP_PKEY_CTX* fromData = EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr);
    EVP_PKEY* pkey = nullptr;
    EVP_PKEY_fromdata_init(fromData);
    EVP_PKEY_fromdata(fromData, &pkey, EVP_PKEY_PUBLIC_KEY, params);
    std::string signedPart = pieces[0] + "." + pieces[1];
    std::string signature = fromBase64url(pieces[2]);
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    bool ok = pkey && EVP_DigestVerifyInit(context, nullptr, EVP_sha256(), nullptr, pkey) == 1 &&
              EVP_DigestVerify(context, reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                               reinterpret_cast<const unsigned char*>(signedPart.data()), signedPart.size()) == 1;
    EVP_MD_CTX_free(context);
    EVP_PKEY_free(pkey);
    EVP_PKEY_CTX_free(fromData);
    OSSL_PARAM_free(params);
    OSSL_PARAM_BLD_free(build);
    BN_free(modulus);
    BN_free(exponent);
    return ok;
}

class ServiceAccountTest : public ServerFixture {};

TEST_F(ServiceAccountTest, ANewNamespaceGetsItsDefaultAccountAndRootCertificateSoon) {
    auto created = call("POST", "/api/v1/namespaces", R"({"apiVersion":"v1","kind":"Namespace","metadata":{"name":"team-x"}})");
    ASSERT_EQ(created.status, 201) << created.body;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline &&
           !(server.object({{"", "serviceaccounts"}, "team-x", "default"}) && server.object({{"", "configmaps"}, "team-x", "kube-root-ca.crt"})))
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(server.object({{"", "serviceaccounts"}, "team-x", "default"}));
    auto rootCa = server.object({{"", "configmaps"}, "team-x", "kube-root-ca.crt"});
    ASSERT_TRUE(rootCa);
    EXPECT_EQ(rootCa->at("data").at("ca.crt").as_string(), server.credentials().caPem);
}

TEST_F(ServiceAccountTest, ATokenRequestReturnsASignedTokenTheServerAccepts) {
    auto reply = call("POST", "/api/v1/namespaces/default/serviceaccounts/default/token",
                      R"({"apiVersion":"authentication.k8s.io/v1","kind":"TokenRequest","spec":{"audiences":["vault"],"expirationSeconds":1200}})");
    ASSERT_EQ(reply.status, 201) << reply.body;
    auto request = parse(reply.body);
    EXPECT_EQ(request.at("kind"), "TokenRequest");
    EXPECT_EQ(request.at("spec").at("expirationSeconds"), 1200);
    std::string token(request.at("status").at("token").as_string());
    auto pieces = parts(token);
    ASSERT_EQ(pieces.size(), 3u);
    auto header = parse(fromBase64url(pieces[0]));
    auto claims = parse(fromBase64url(pieces[1]));
    EXPECT_EQ(header.at("alg"), "RS256");
    EXPECT_EQ(claims.at("sub"), "system:serviceaccount:default:default");
    EXPECT_EQ(claims.at("aud").at(0), "vault");
    EXPECT_EQ(claims.at("iss"), "https://kubernetes.default.svc.cluster.local");
    EXPECT_EQ(claims.at("exp").as_int64() - claims.at("iat").as_int64(), 1200);
    EXPECT_EQ(claims.at("kubernetes.io").at("serviceaccount").at("uid"),
              server.object({{"", "serviceaccounts"}, "default", "default"})->at("metadata").at("uid"));

    auto discovery = parse(get("/.well-known/openid-configuration").body);
    EXPECT_EQ(discovery.at("issuer"), "https://kubernetes.default.svc.cluster.local");
    EXPECT_EQ(discovery.at("jwks_uri").as_string(), server.url() + "/openid/v1/jwks");
    auto keys = get("/openid/v1/jwks");
    EXPECT_EQ(keys.header("content-type"), "application/jwk-set+json");
    auto keySet = parse(keys.body);
    const auto& key = keySet.at("keys").at(0).as_object();
    EXPECT_EQ(key.at("kid"), header.at("kid"));
    EXPECT_TRUE(verifies(token, key));
    std::string tampered = token;
    tampered[pieces[0].size() + 3] ^= 1;
    EXPECT_FALSE(verifies(tampered, key));

    // The account has no rules, so it may do nothing but ask who it is.
    auto pods = call("GET", "/api/v1/namespaces/default/pods", {}, {{"Authorization", "Bearer " + token}}, Auth::none);
    EXPECT_EQ(pods.status, 403);
    EXPECT_EQ(parse(pods.body).at("message"),
              "pods is forbidden: User \"system:serviceaccount:default:default\" cannot list resource \"pods\" in API group \"\" "
              "in the namespace \"default\"");
}

TEST_F(ServiceAccountTest, TokenRequestsAreChecked) {
    auto missing = call("POST", "/api/v1/namespaces/default/serviceaccounts/nobody/token", R"({"spec":{}})");
    EXPECT_EQ(missing.status, 404);
    EXPECT_EQ(parse(missing.body).at("message"), "serviceaccounts \"nobody\" not found");
    auto brief = call("POST", "/api/v1/namespaces/default/serviceaccounts/default/token", R"({"spec":{"expirationSeconds":60}})");
    EXPECT_EQ(brief.status, 422);
    EXPECT_EQ(parse(brief.body).at("message"),
              "TokenRequest.authentication.k8s.io \"default\" is invalid: spec.expirationSeconds: Invalid value: 60: may not "
              "specify a duration less than 10 minutes");
}

}  // namespace
}  // namespace kubetest::testing
