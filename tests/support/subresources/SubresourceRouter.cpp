#include "tests/support/subresources/SubresourceRouter.h"

#include "tests/support/ApiError.h"
#include "tests/support/subresources/AttachSession.h"
#include "tests/support/subresources/ExecSession.h"
#include "tests/support/subresources/PodLogs.h"
#include "tests/support/subresources/PortForwardSession.h"
#include "tests/support/subresources/ServiceProxy.h"

namespace kubetest {

bool SubresourceRouter::handles(const ResourceTarget& target) {
    if (!target.type.group.empty() || target.name.empty()) return false;
    if (target.type.resource == "services") return target.subresource == "proxy";
    if (target.type.resource != "pods") return false;
    return target.subresource == "log" || target.subresource == "exec" || target.subresource == "attach" ||
           target.subresource == "portforward";
}

std::string SubresourceRouter::verb(const ResourceTarget& target, const std::string& method) {
    if (target.subresource == "log") {
        if (method != "GET" && method != "HEAD") throw ApiError::methodNotAllowed();
        return "get";
    }
    if (target.subresource == "proxy") {
        // A proxied request is authorised by its own verb.
        if (method == "GET" || method == "HEAD") return "get";
        if (method == "POST") return "create";
        if (method == "PUT") return "update";
        if (method == "PATCH") return "patch";
        if (method == "DELETE") return "delete";
        throw ApiError::methodNotAllowed();
    }
    if (method != "GET" && method != "POST") throw ApiError::methodNotAllowed();
    return "create";
}

ApiResponse SubresourceRouter::answer(ServerState& state, const ResourceTarget& target, const ApiRequest& request) {
    if (target.subresource == "log") return PodLogs(state).answer(target, request);
    if (target.subresource == "exec") return ExecSession::open(state, target, request);
    if (target.subresource == "attach") return AttachSession::open(state, target, request);
    if (target.subresource == "proxy") return ServiceProxy::open(state, target, request);
    return PortForwardSession::open(state, target, request);
}

}  // namespace kubetest
