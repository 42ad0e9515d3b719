// Routes the subresources that stream or relay (pods: log, exec, attach, portforward; services: proxy) and names
// the verb access is checked for.
#pragma once

#include "tests/support/ApiExchange.h"
#include "tests/support/ResourceTarget.h"

#include <string>

namespace kubetest {

struct ServerState;

class SubresourceRouter {
public:
    static bool handles(const ResourceTarget& target);
    // "get" for logs, "create" for exec, attach and port-forward (as RBAC asks for WebSocket upgrades), the
    // request's own verb for a proxy; 405 otherwise.
    static std::string verb(const ResourceTarget& target, const std::string& method);
    static ApiResponse answer(ServerState& state, const ResourceTarget& target, const ApiRequest& request);
};

}  // namespace kubetest
