#include "tests/support/Impersonation.h"

#include "tests/support/ApiError.h"

#include <boost/json.hpp>

#include <algorithm>
#include <map>
#include <string_view>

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

// The key of an Impersonate-Extra-<key> header: lower case, with what is not allowed in a header name
// percent-encoded.
std::string extraKey(std::string_view encoded) {
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string out;
    for (std::size_t i = 0; i < encoded.size(); ++i) {
        if (encoded[i] == '%' && i + 2 < encoded.size() && hex(encoded[i + 1]) >= 0 && hex(encoded[i + 2]) >= 0) {
            out += static_cast<char>(hex(encoded[i + 1]) * 16 + hex(encoded[i + 2]));
            i += 2;
        } else {
            out += encoded[i];
        }
    }
    return out;
}

void requireImpersonation(const UserInfo& requester, const AccessControl& access, const std::string& group,
                          const std::string& resource, const std::string& subresource, const std::string& name) {
    AccessAttributes attributes{"impersonate", group, resource, subresource, name, ""};
    if (access.allowed(requester, attributes)) return;
    boost::json::object details;
    details["name"] = name;
    details["kind"] = resource;
    throw ApiError(403, "Forbidden", AccessControl::forbiddenMessage(requester, attributes), details);
}

}  // namespace

bool impersonates(const ApiRequest& request) {
    auto first = request.headers.lower_bound("impersonate-");
    return first != request.headers.end() && first->first.rfind("impersonate-", 0) == 0;
}

UserInfo effectiveUser(const ApiRequest& request, const AccessControl& access) {
    std::string user = request.header("impersonate-user");
    auto groups = split(request.header("impersonate-group"));
    std::string uid = request.header("impersonate-uid");
    std::map<std::string, std::vector<std::string>> extra;
    const std::string extraPrefix = "impersonate-extra-";
    for (auto it = request.headers.lower_bound(extraPrefix);
         it != request.headers.end() && it->first.compare(0, extraPrefix.size(), extraPrefix) == 0; ++it)
        extra[extraKey(std::string_view(it->first).substr(extraPrefix.size()))] = split(it->second);
    if (user.empty()) {
        if (!groups.empty())
            throw ApiError::badRequest("requested [" + groups.front() + "] without impersonating a user");
        if (!uid.empty()) throw ApiError::badRequest("requested uid " + uid + " without impersonating a user");
        if (!extra.empty())
            throw ApiError::badRequest("requested extra " + extra.begin()->first + " without impersonating a user");
        return request.user;
    }
    requireImpersonation(request.user, access, "", "users", "", user);
    for (const auto& group : groups) requireImpersonation(request.user, access, "", "groups", "", group);
    if (!uid.empty()) requireImpersonation(request.user, access, "authentication.k8s.io", "uids", "", uid);
    for (const auto& [key, values] : extra)
        for (const auto& value : values)
            requireImpersonation(request.user, access, "authentication.k8s.io", "userextras", key, value);
    UserInfo impersonated{user, groups, uid, extra, true};
    // Every identity the server authenticates belongs to system:authenticated, impersonated ones too.
    if (std::find(groups.begin(), groups.end(), "system:authenticated") == groups.end())
        impersonated.groups.push_back("system:authenticated");
    return impersonated;
}

}  // namespace kubetest
