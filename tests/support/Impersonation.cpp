#include "tests/support/Impersonation.h"

#include "tests/support/ApiError.h"

#include <boost/json.hpp>

#include <algorithm>

namespace kubetest {
namespace {

// Header values arrive joined by ", " when a header is repeated, as kubectl sends one per group.
std::vector<std::string> split(const std::string& joined) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start <= joined.size() && !joined.empty()) {
        auto comma = joined.find(", ", start);
        out.push_back(joined.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) break;
        start = comma + 2;
    }
    return out;
}

void requireImpersonation(const UserInfo& requester, const AccessControl& access, const std::string& resource,
                          const std::string& name) {
    AccessAttributes attributes{"impersonate", "", resource, "", name, ""};
    if (access.allowed(requester, attributes)) return;
    boost::json::object details;
    details["name"] = name;
    details["kind"] = resource;
    throw ApiError(403, "Forbidden", AccessControl::forbiddenMessage(requester, attributes), details);
}

}  // namespace

UserInfo effectiveUser(const ApiRequest& request, const AccessControl& access) {
    std::string user = request.header("impersonate-user");
    auto groups = split(request.header("impersonate-group"));
    if (user.empty()) {
        if (!groups.empty())
            throw ApiError::badRequest("requested [" + groups.front() + "] without impersonating a user");
        return request.user;
    }
    requireImpersonation(request.user, access, "users", user);
    for (const auto& group : groups) requireImpersonation(request.user, access, "groups", group);
    UserInfo impersonated{user, groups};
    // Every identity the server authenticates belongs to system:authenticated, impersonated ones too.
    if (std::find(groups.begin(), groups.end(), "system:authenticated") == groups.end())
        impersonated.groups.push_back("system:authenticated");
    return impersonated;
}

}  // namespace kubetest
