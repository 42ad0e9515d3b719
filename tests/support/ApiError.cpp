#include "tests/support/ApiError.h"

#include "tests/support/ResourceRegistry.h"

#include <boost/json.hpp>

#include <algorithm>

namespace kubetest {
namespace {

boost::json::object details(const ResourceType& type, const std::string& name) {
    boost::json::object out;
    if (!name.empty()) out["name"] = name;
    if (!type.group.empty()) out["group"] = type.group;
    out["kind"] = type.resource;
    return out;
}

}  // namespace

ApiError::ApiError(int code, std::string reason, std::string message, std::optional<boost::json::object> details)
    : std::runtime_error(std::move(message)), code_(code), reason_(std::move(reason)), details_(std::move(details)) {}

boost::json::object ApiError::status() const {
    boost::json::object status;
    status["kind"] = "Status";
    status["apiVersion"] = "v1";
    status["metadata"] = boost::json::object();
    status["status"] = "Failure";
    status["message"] = what();
    if (!reason_.empty()) status["reason"] = reason_;
    if (details_) status["details"] = *details_;
    status["code"] = code_;
    return status;
}

ApiError ApiError::badRequest(std::string message) { return ApiError(400, "BadRequest", std::move(message)); }

ApiError ApiError::notFound(const ResourceType& type, const std::string& name) {
    return ApiError(404, "NotFound", type.qualified() + " \"" + name + "\" not found", details(type, name));
}

ApiError ApiError::notFoundPath() {
    return ApiError(404, "NotFound", "the server could not find the requested resource", boost::json::object());
}

ApiError ApiError::alreadyExists(const ResourceType& type, const std::string& name) {
    return ApiError(409, "AlreadyExists", type.qualified() + " \"" + name + "\" already exists", details(type, name));
}

ApiError ApiError::conflict(const ResourceType& type, const std::string& name, const std::string& why) {
    std::string message = "Operation cannot be fulfilled on " + type.qualified() + " \"" + name + "\": " +
                          (why.empty() ? "the object has been modified; please apply your changes to the latest "
                                         "version and try again"
                                       : why);
    return ApiError(409, "Conflict", message, details(type, name));
}

ApiError ApiError::invalid(const ResourceType& type, const std::string& name, const std::string& field,
                           const std::string& causeType, const std::string& detail) {
    auto d = details(type, name);
    d["kind"] = type.kind;
    boost::json::object cause;
    cause["reason"] = causeType;
    cause["message"] = detail;
    cause["field"] = field;
    d["causes"] = boost::json::array{cause};
    return ApiError(422, "Invalid", type.kind + " \"" + name + "\" is invalid: " + field + ": " + detail, d);
}

ApiError ApiError::applyConflict(const std::vector<ManagedFields::Conflict>& conflicts) {
    std::string count = std::to_string(conflicts.size()) + (conflicts.size() == 1 ? " conflict" : " conflicts");
    std::string message = "Apply failed with " + count + ": ";
    bool oneManager = std::all_of(conflicts.begin(), conflicts.end(), [&](const ManagedFields::Conflict& c) {
        return c.manager == conflicts.front().manager && c.apiVersion == conflicts.front().apiVersion;
    });
    boost::json::array causes;
    for (const auto& c : conflicts) {
        boost::json::object cause;
        cause["reason"] = "FieldManagerConflict";
        cause["message"] = "conflict with \"" + c.manager + "\" using " + c.apiVersion;
        cause["field"] = c.field;
        causes.push_back(std::move(cause));
    }
    if (conflicts.size() == 1) {
        const auto& c = conflicts.front();
        message += "conflict with \"" + c.manager + "\" using " + c.apiVersion + ": " + c.field;
    } else if (oneManager) {
        message += "conflicts with \"" + conflicts.front().manager + "\" using " + conflicts.front().apiVersion + ":";
        for (const auto& c : conflicts) message += "\n- " + c.field;
    } else {
        for (std::size_t i = 0; i < conflicts.size(); ++i)
            message += (i ? "\n" : "") + std::string("conflict with \"") + conflicts[i].manager + "\" using " +
                       conflicts[i].apiVersion + ": " + conflicts[i].field;
    }
    boost::json::object details;
    details["causes"] = std::move(causes);
    return ApiError(409, "Conflict", message, details);
}

ApiError ApiError::methodNotAllowed() {
    return ApiError(405, "MethodNotAllowed", "the server does not allow this method on the requested resource",
                    boost::json::object());
}

ApiError ApiError::unsupportedMediaType(bool patch) {
    return ApiError(415, "UnsupportedMediaType",
                    std::string("the body of the request was in an unknown format - accepted media types include: ") +
                        (patch ? "application/json-patch+json, application/merge-patch+json, application/apply-patch+yaml"
                               : "application/json, application/yaml, application/vnd.kubernetes.protobuf"),
                    boost::json::object());
}

ApiError ApiError::notAcceptable() {
    return ApiError(406, "NotAcceptable",
                    "only the following media types are accepted: application/json, application/yaml, "
                    "application/vnd.kubernetes.protobuf, application/json;stream=watch, "
                    "application/vnd.kubernetes.protobuf;stream=watch");
}

ApiError ApiError::gone(const std::string& message) { return ApiError(410, "Expired", message); }

ApiError ApiError::unauthorized() { return ApiError(401, "Unauthorized", "Unauthorized"); }

}  // namespace kubetest
