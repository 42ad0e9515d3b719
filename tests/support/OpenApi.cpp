#include "tests/support/OpenApi.h"

#include <boost/json.hpp>

namespace kubetest::openapi {
namespace {

using boost::json::array;
using boost::json::object;

std::string pathOf(const ResourceType& type) { return type.group.empty() ? "api/" + type.version : "apis/" + type.group + "/" + type.version; }

object queryParameter(const char* name, const char* description) {
    object p;
    p["name"] = name;
    p["in"] = "query";
    p["description"] = description;
    object schema;
    schema["type"] = "string";
    schema["uniqueItems"] = true;
    p["schema"] = schema;
    return p;
}

object operation(const ResourceType& type, const std::string& action, bool write) {
    object op;
    op["description"] = action + " " + type.kind;
    op["operationId"] = action + type.kind;
    array parameters;
    if (write) {
        parameters.push_back(queryParameter("dryRun", "When present, indicates that modifications should not be persisted."));
        parameters.push_back(queryParameter("fieldManager", "fieldManager is a name associated with the actor or entity that is making these changes."));
        parameters.push_back(queryParameter("fieldValidation", "fieldValidation instructs the server on how to handle objects in the request (POST/PUT/PATCH) containing unknown or duplicate fields."));
    }
    op["parameters"] = parameters;
    object gvk;
    gvk["group"] = type.group;
    gvk["version"] = type.version;
    gvk["kind"] = type.kind;
    op["x-kubernetes-group-version-kind"] = gvk;
    op["x-kubernetes-action"] = action;
    return op;
}

}  // namespace

object root(const ResourceRegistry& registry) {
    object paths;
    for (const auto& type : registry.all()) {
        std::string path = pathOf(type);
        if (paths.contains(path)) continue;
        object entry;
        entry["serverRelativeURL"] = "/openapi/v3/" + path;
        paths[path] = entry;
    }
    object out;
    out["paths"] = paths;
    return out;
}

object groupVersion(const ResourceRegistry& registry, const std::string& path) {
    object paths;
    bool served = false;
    for (const auto& type : registry.all()) {
        if (pathOf(type) != path) continue;
        served = true;
        std::string prefix = "/" + path + (type.namespaced ? "/namespaces/{namespace}/" : "/") + type.resource;
        object collection;
        collection["get"] = operation(type, "list", false);
        collection["post"] = operation(type, "post", true);
        paths[prefix] = collection;
        object item;
        item["get"] = operation(type, "get", false);
        item["put"] = operation(type, "put", true);
        item["patch"] = operation(type, "patch", true);
        item["delete"] = operation(type, "delete", true);
        paths[prefix + "/{name}"] = item;
    }
    if (!served) return {};
    object info;
    info["title"] = "Kubernetes";
    info["version"] = "v1.36.0";
    object out;
    out["openapi"] = "3.0.0";
    out["info"] = info;
    out["paths"] = paths;
    object components;
    components["schemas"] = object();
    out["components"] = components;
    return out;
}

}  // namespace kubetest::openapi
