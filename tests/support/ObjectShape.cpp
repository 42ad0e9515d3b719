#include "tests/support/ObjectShape.h"

#include "tests/support/Json.h"

#include <boost/json.hpp>

namespace kubetest::shape {
namespace {

const char* const metadataOrder[] = {"name", "generateName", "namespace", "selfLink", "uid", "resourceVersion",
                                     "generation", "creationTimestamp", "deletionTimestamp",
                                     "deletionGracePeriodSeconds", "labels", "annotations", "ownerReferences",
                                     "finalizers", "managedFields"};

}  // namespace

boost::json::object ordered(const ResourceType& type, const boost::json::object& object) {
    boost::json::object out;
    out.reserve(object.size() + 2);
    out["kind"] = type.kind;
    out["apiVersion"] = type.apiVersion();
    if (const auto* metadata = object.if_contains("metadata"); metadata && metadata->is_object()) {
        boost::json::object m;
        const auto& source = metadata->as_object();
        for (const char* key : metadataOrder)
            if (const auto* v = source.if_contains(key)) m[key] = *v;
        for (const auto& [key, v] : source)
            if (!m.contains(key)) m[key] = v;
        out["metadata"] = std::move(m);
    } else {
        out["metadata"] = boost::json::object();
    }
    for (const char* key : {"spec", "status"})
        if (const auto* v = object.if_contains(key)) out[key] = *v;
    for (const auto& [key, v] : object)
        if (!out.contains(key)) out[key] = v;
    return out;
}

void fillNew(const ResourceType& type, boost::json::object& object) {
    auto& metadata = json::ensureObject(object, "metadata");
    if (!metadata.contains("uid")) metadata["uid"] = json::randomUid();
    if (!metadata.contains("creationTimestamp") || metadata["creationTimestamp"].is_null())
        metadata["creationTimestamp"] = json::now();
    metadata.erase("deletionTimestamp");
    if (object.contains("spec") && !metadata.contains("generation")) metadata["generation"] = 1;
    if (type.custom) return;
    // Adding members may move `object`'s storage, so references into it are taken afresh below.
    if (type.group.empty() && type.resource == "namespaces") {
        auto& spec = json::ensureObject(object, "spec");
        if (!spec.contains("finalizers")) spec["finalizers"] = boost::json::array{"kubernetes"};
        auto& status = json::ensureObject(object, "status");
        if (!status.contains("phase")) status["phase"] = "Active";
        auto name = json::text(object, "metadata.name");
        json::ensureObject(object, "metadata.labels")["kubernetes.io/metadata.name"] = name;
    } else if (type.group.empty() && type.resource == "pods") {
        auto& status = json::ensureObject(object, "status");
        if (!status.contains("phase")) status["phase"] = "Pending";
    } else if (type.group.empty() && type.resource == "services") {
        auto& spec = json::ensureObject(object, "spec");
        if (!spec.contains("type")) spec["type"] = "ClusterIP";
        if (!spec.contains("clusterIP")) {
            // A stable address from the name, inside the usual service range.
            std::size_t hash = std::hash<std::string>{}(json::text(object, "metadata.namespace") + "/" +
                                                        json::text(object, "metadata.name"));
            std::string ip = "10.96." + std::to_string((hash >> 8) % 256) + "." + std::to_string(hash % 254 + 1);
            spec["clusterIP"] = ip;
            spec["clusterIPs"] = boost::json::array{ip};
        }
        if (!object.contains("status")) json::ensureObject(object, "status.loadBalancer");
    } else if (type.group.empty() && type.resource == "secrets") {
        if (!object.contains("type")) object["type"] = "Opaque";
    }
}

boost::json::object withoutKind(const boost::json::object& object) {
    boost::json::object out;
    out.reserve(object.size());
    for (const auto& [key, v] : object)
        if (key != "kind" && key != "apiVersion") out[key] = v;
    return out;
}

void appendWithoutKind(std::string& out, const boost::json::object& object) {
    out += '{';
    bool first = true;
    for (const auto& [key, v] : object) {
        if (key == "kind" || key == "apiVersion") continue;
        if (!first) out += ',';
        first = false;
        json::appendString(out, key);
        out += ':';
        json::append(out, v);
    }
    out += '}';
}

bool specChanged(const boost::json::object& before, const boost::json::object& after) {
    for (const auto& [key, v] : after) {
        if (key == "metadata" || key == "status" || key == "kind" || key == "apiVersion") continue;
        const auto* old = before.if_contains(key);
        if (!old || *old != v) return true;
    }
    for (const auto& [key, v] : before) {
        if (key == "metadata" || key == "status" || key == "kind" || key == "apiVersion") continue;
        if (!after.contains(key)) return true;
    }
    return false;
}

}  // namespace kubetest::shape
