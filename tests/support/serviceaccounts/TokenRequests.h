// POST .../serviceaccounts/<name>/token (TokenRequest): a signed token of the account, which the server
// accepts from then on as that account (judged by its rules alone, as RBAC judges a service account).
#pragma once

#include "tests/support/ApiExchange.h"
#include "tests/support/ResourceTarget.h"

namespace kubetest {

struct ServerState;

ApiResponse requestToken(ServerState& state, const ResourceTarget& target, const ApiRequest& request);

}  // namespace kubetest
