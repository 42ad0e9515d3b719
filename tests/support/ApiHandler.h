// Answers one authenticated request: discovery, /version, health, reads, watches, writes and the
// self-subject reviews, after the access check.
#pragma once

#include "tests/support/ResourceTarget.h"

#include "tests/support/ApiExchange.h"
#include "tests/support/ServerState.h"

namespace kubetest {

class ApiHandler {
public:
    explicit ApiHandler(ServerState& state) : state_(state) {}

    ApiResponse handle(const ApiRequest& request);

private:
    ApiResponse route(const ApiRequest& request);
    ApiResponse resource(const ApiRequest& request, const std::string& group, const std::string& version,
                         const std::vector<std::string>& rest);
    ApiResponse review(const ApiRequest& request, const ResourceType& type);
    // The stored-object verbs, once the request is routed and allowed.
    ApiResponse dispatch(const ResourceTarget& target, const std::string& verb, const ApiRequest& request);

    ServerState& state_;
};

}  // namespace kubetest
