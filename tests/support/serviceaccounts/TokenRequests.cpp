#include "tests/support/serviceaccounts/TokenRequests.h"

#include "tests/support/ApiError.h"
#include "tests/support/Json.h"
#include "tests/support/ServerState.h"
#include "tests/support/WriteHandler.h"

#include <boost/json.hpp>

namespace kubetest {

ApiResponse requestToken(ServerState& state, const ResourceTarget& target, const ApiRequest& request) {
    ObjectPtr account;
    {
        ObjectStore::Transaction tx(state.store);
        account = tx.get(target.type.id(), target.namespaceName, target.name);
    }
    if (!account) throw ApiError::notFound(target.type, target.name);
    boost::json::object body = WriteHandler::decodeBody(request);
    const auto* spec = json::findObject(body, "spec");
    boost::json::object answered = spec ? *spec : boost::json::object();
    std::int64_t lifetime = json::integer(answered, "expirationSeconds").value_or(3600);
    if (lifetime < 600)
        throw ApiError(422, "Invalid",
                       "TokenRequest.authentication.k8s.io \"" + target.name +
                           "\" is invalid: spec.expirationSeconds: Invalid value: " + std::to_string(lifetime) +
                           ": may not specify a duration less than 10 minutes");
    ServiceAccountClaims claims;
    claims.namespaceName = target.namespaceName;
    claims.name = target.name;
    claims.uid = json::text(*account, "metadata.uid");
    if (const auto* audiences = json::findArray(answered, "audiences"))
        for (const auto& audience : *audiences)
            if (audience.is_string()) claims.audiences.emplace_back(audience.as_string());
    if (claims.audiences.empty()) claims.audiences.emplace_back(TokenIssuer::issuerUrl);
    claims.issuedAt = std::chrono::time_point_cast<std::chrono::seconds>(state.clock());
    claims.lifetime = std::chrono::seconds(lifetime);
    std::string token = state.tokens.issue(claims);

    UserInfo user;
    user.name = "system:serviceaccount:" + target.namespaceName + ":" + target.name;
    user.groups = {"system:serviceaccounts", "system:serviceaccounts:" + target.namespaceName, "system:authenticated"};
    user.uid = claims.uid;
    user.rulesOnly = true;
    state.authenticator.addToken(token, user);

    boost::json::array audiences;
    for (const auto& audience : claims.audiences) audiences.emplace_back(audience);
    answered["audiences"] = audiences;
    answered["expirationSeconds"] = lifetime;
    if (!answered.contains("boundObjectRef")) answered["boundObjectRef"] = nullptr;
    boost::json::object document;
    document["kind"] = "TokenRequest";
    document["apiVersion"] = "authentication.k8s.io/v1";
    boost::json::object metadata;
    metadata["name"] = target.name;
    metadata["namespace"] = target.namespaceName;
    metadata["creationTimestamp"] = nullptr;
    document["metadata"] = metadata;
    document["spec"] = answered;
    boost::json::object status;
    status["token"] = token;
    status["expirationTimestamp"] = json::timestamp(claims.issuedAt + claims.lifetime);
    document["status"] = status;
    ApiResponse response;
    response.status = 201;
    response.body = json::write(document);
    return response;
}

}  // namespace kubetest
