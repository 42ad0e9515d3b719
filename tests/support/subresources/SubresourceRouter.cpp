#include "tests/support/subresources/SubresourceRouter.h"

#include "tests/support/ApiError.h"
#include "tests/support/subresources/ExecSession.h"
#include "tests/support/subresources/PodLogs.h"
#include "tests/support/subresources/PortForwardSession.h"

namespace kubetest {

bool SubresourceRouter::handles(const ResourceTarget& target) {
    if (!target.type.group.empty() || target.type.resource != "pods" || target.name.empty()) return false;
    return target.subresource == "log" || target.subresource == "exec" || target.subresource == "portforward";
}

std::string SubresourceRouter::verb(const ResourceTarget& target, const std::string& method) {
    if (target.subresource == "log") {
        if (method != "GET" && method != "HEAD") throw ApiError::methodNotAllowed();
        return "get";
    }
    if (method != "GET" && method != "POST") throw ApiError::methodNotAllowed();
    return "create";
}

ApiResponse SubresourceRouter::answer(ServerState& state, const ResourceTarget& target, const ApiRequest& request) {
    if (target.subresource == "log") return PodLogs(state).answer(target, request);
    if (target.subresource == "exec") return ExecSession::open(state, target, request);
    return PortForwardSession::open(state, target, request);
}

}  // namespace kubetest
