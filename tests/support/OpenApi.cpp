#include "tests/support/OpenApi.h"

#include "tests/support/BuiltinSchemas.h"

#include <boost/json.hpp>

#include <set>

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

// The documents differ only in where references point and in v3 wrapping a reference in allOf.
struct Dialect {
    std::string prefix;   // "#/components/schemas/" or "#/definitions/"
    bool v3 = true;
};

object reference(const Dialect& dialect, std::string_view name) {
    object ref;
    ref["$ref"] = dialect.prefix + std::string(name);
    if (!dialect.v3) return ref;
    object wrapped;
    wrapped["allOf"] = array{ref};
    wrapped["default"] = object();
    return wrapped;
}

object scalar(std::string_view type) {
    object out;
    if (type == "int-or-string") {
        out["type"] = "string";
        out["format"] = "int-or-string";
        out["x-kubernetes-int-or-string"] = true;
        return out;
    }
    if (type == "map" || type == "quantity") {
        object text;
        text["type"] = "string";
        out["type"] = "object";
        out["additionalProperties"] = text;
        return out;
    }
    out["type"] = std::string(type);
    if (type == "integer") out["format"] = "int32";
    return out;
}

object property(const Dialect& dialect, const schema::Field& field) {
    object item = schema::definitionOf(field) ? reference(dialect, field.type) : scalar(field.type);
    object out;
    if (field.array) {
        out["type"] = "array";
        out["items"] = std::move(item);
    } else {
        out = std::move(item);
    }
    out["description"] = std::string(field.description);
    return out;
}

object definition(const Dialect& dialect, const schema::Definition& d) {
    object properties;
    for (const auto& field : d.fields) properties[field.name] = property(dialect, field);
    object out;
    out["description"] = std::string(d.description);
    out["type"] = "object";
    out["properties"] = std::move(properties);
    if (!d.kind.empty()) {
        object gvk;
        gvk["group"] = std::string(d.group);
        gvk["kind"] = std::string(d.kind);
        gvk["version"] = std::string(d.version);
        out["x-kubernetes-group-version-kind"] = array{gvk};
    }
    return out;
}

// Every definition `top` refers to, itself included.
void collect(const schema::Definition& top, std::set<std::string_view>& names) {
    if (!names.insert(top.name).second) return;
    for (const auto& field : top.fields)
        if (const auto* inner = schema::definitionOf(field)) collect(*inner, names);
}

object schemas(const Dialect& dialect, const std::set<std::string_view>& names) {
    object out;
    for (auto name : names) out[name] = definition(dialect, *schema::find(name));
    return out;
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
    std::set<std::string_view> names;
    for (const auto& type : registry.all()) {
        if (pathOf(type) != path) continue;
        served = true;
        if (const auto* top = schema::ofKind(type.group, type.version, type.kind)) collect(*top, names);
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
    components["schemas"] = schemas(Dialect{"#/components/schemas/", true}, names);
    out["components"] = components;
    return out;
}

object v2(const ResourceRegistry& registry) {
    std::set<std::string_view> names;
    object paths;
    for (const auto& type : registry.all()) {
        if (const auto* top = schema::ofKind(type.group, type.version, type.kind)) collect(*top, names);
        std::string prefix = "/" + pathOf(type) + (type.namespaced ? "/namespaces/{namespace}/" : "/") + type.resource;
        object item;
        item["get"] = operation(type, "get", false);
        item["patch"] = operation(type, "patch", true);
        paths[prefix + "/{name}"] = item;
    }
    object info;
    info["title"] = "Kubernetes";
    info["version"] = "v1.36.0";
    object out;
    out["swagger"] = "2.0";
    out["info"] = info;
    out["paths"] = paths;
    out["definitions"] = schemas(Dialect{"#/definitions/", false}, names);
    return out;
}

}  // namespace kubetest::openapi
