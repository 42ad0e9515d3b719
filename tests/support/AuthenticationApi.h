// The authentication.k8s.io kinds: SelfSubjectReview (who am I) and TokenReview.
#pragma once

#include "tests/support/ApiExchange.h"
#include "tests/support/ServerState.h"

namespace kubetest {

class AuthenticationApi {
public:
    explicit AuthenticationApi(ServerState& state) : state_(state) {}

    // Answers the create of either kind by `request.user` (already the impersonated identity).
    ApiResponse create(const ResourceType& type, const ApiRequest& request);

private:
    ServerState& state_;
};

}  // namespace kubetest
