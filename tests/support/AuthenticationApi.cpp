#include "tests/support/AuthenticationApi.h"

#include "tests/support/ApiError.h"
#include "tests/support/Json.h"
#include "tests/support/WriteHandler.h"

#include <boost/json.hpp>

#include <algorithm>

namespace kubetest {
namespace {

boost::json::object userInfo(const UserInfo& user) {
    boost::json::array groups;
    for (const auto& group : user.groups) groups.emplace_back(group);
    // The server adds this group to every identity it authenticates.
    if (std::find(user.groups.begin(), user.groups.end(), "system:authenticated") == user.groups.end())
        groups.emplace_back("system:authenticated");
    boost::json::object out;
    out["username"] = user.name;
    if (!user.uid.empty()) out["uid"] = user.uid;
    out["groups"] = std::move(groups);
    if (!user.extra.empty()) {
        boost::json::object extra;
        for (const auto& [key, values] : user.extra) {
            boost::json::array list;
            for (const auto& value : values) list.emplace_back(value);
            extra[key] = std::move(list);
        }
        out["extra"] = std::move(extra);
    }
    return out;
}

}  // namespace

ApiResponse AuthenticationApi::create(const ResourceType& type, const ApiRequest& request) {
    boost::json::object body = WriteHandler::decodeBody(request, &type);
    boost::json::object document;
    document["kind"] = type.kind;
    document["apiVersion"] = type.apiVersion();
    boost::json::object metadata;
    metadata["creationTimestamp"] = nullptr;
    document["metadata"] = metadata;
    boost::json::object status;
    if (type.resource == "selfsubjectreviews") {
        status["userInfo"] = userInfo(request.user);
    } else {
        const auto* spec = json::findObject(body, "spec");
        std::string token = spec ? json::text(*spec, "token") : "";
        if (token.empty()) throw ApiError::invalid(type, "", "spec.token", "FieldValueRequired", "Required value");
        document["spec"] = *spec;
        auto user = state_.authenticator.authenticate("Bearer " + token, std::nullopt);
        status["authenticated"] = user.has_value();
        if (user) status["user"] = userInfo(*user);
    }
    document["status"] = std::move(status);
    ApiResponse response;
    response.status = 201;
    response.body = json::write(document);
    return response;
}

}  // namespace kubetest
