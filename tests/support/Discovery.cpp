#include "tests/support/Discovery.h"

#include "tests/support/Json.h"

#include <boost/json.hpp>

#include <openssl/evp.h>

namespace kubetest::discovery {
namespace {

boost::json::array array(const std::vector<std::string>& items) {
    boost::json::array out;
    for (const auto& item : items) out.emplace_back(item);
    return out;
}

// The server's storage version hash: the first 8 bytes of SHA-256 over "<group>/<version>/<kind>".
std::string storageVersionHash(const ResourceType& type) {
    std::string input = type.group + "/" + type.version + "/" + type.kind;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_Digest(input.data(), input.size(), digest, &size, EVP_sha256(), nullptr);
    return json::base64(std::string_view(reinterpret_cast<const char*>(digest), 8));
}

struct Subresource {
    std::string group, version, kind;
    std::vector<std::string> verbs;
};

Subresource subresource(const ResourceType& type, const std::string& name) {
    if (name == "status") return {"", "", type.kind, {"get", "patch", "update"}};
    if (name == "scale") return {"autoscaling", "v1", "Scale", {"get", "patch", "update"}};
    if (name == "log") return {"", "", "Pod", {"get"}};
    if (name == "attach") return {"", "", "PodAttachOptions", {"create", "get"}};
    if (name == "exec") return {"", "", "PodExecOptions", {"create", "get"}};
    if (name == "portforward") return {"", "", "PodPortForwardOptions", {"create", "get"}};
    if (name == "eviction") return {"policy", "v1", "Eviction", {"create"}};
    if (name == "binding") return {"", "", "Binding", {"create"}};
    if (name == "ephemeralcontainers") return {"", "", "Pod", {"get", "patch", "update"}};
    if (name == "finalize") return {"", "", "Namespace", {"update"}};
    if (name == "token") return {"authentication.k8s.io", "v1", "TokenRequest", {"create"}};
    if (name == "proxy")
        return {"", "", type.kind + "ProxyOptions", {"create", "delete", "get", "patch", "update"}};
    return {"", "", type.kind, {"get"}};
}

}  // namespace

boost::json::object version() {
    boost::json::object out;
    out["major"] = "1";
    out["minor"] = "36";
    out["emulationMajor"] = "1";
    out["emulationMinor"] = "36";
    out["minCompatibilityMajor"] = "1";
    out["minCompatibilityMinor"] = "35";
    out["gitVersion"] = "v1.36.0";
    out["gitCommit"] = "0000000000000000000000000000000000000000";
    out["gitTreeState"] = "clean";
    out["buildDate"] = "2026-04-22T00:00:00Z";
    out["goVersion"] = "go1.25.0";
    out["compiler"] = "gc";
    out["platform"] = "linux/amd64";
    return out;
}

boost::json::object legacyCoreVersions(const std::string& serverAddress) {
    boost::json::object cidr;
    cidr["clientCIDR"] = "0.0.0.0/0";
    cidr["serverAddress"] = serverAddress;
    boost::json::object out;
    out["kind"] = "APIVersions";
    out["versions"] = boost::json::array{"v1"};
    out["serverAddressByClientCIDRs"] = boost::json::array{cidr};
    return out;
}

boost::json::object legacyGroup(const ResourceRegistry& registry, const std::string& group) {
    auto versions = registry.versions(group);
    if (versions.empty() || group.empty()) return {};
    boost::json::array list;
    for (const auto& v : versions) {
        boost::json::object entry;
        entry["groupVersion"] = group + "/" + v;
        entry["version"] = v;
        list.push_back(entry);
    }
    boost::json::object out;
    out["name"] = group;
    out["versions"] = list;
    out["preferredVersion"] = list.front();
    return out;
}

boost::json::object legacyGroups(const ResourceRegistry& registry) {
    boost::json::array groups;
    for (const auto& group : registry.groups())
        if (!group.empty()) groups.push_back(legacyGroup(registry, group));
    boost::json::object out;
    out["kind"] = "APIGroupList";
    out["apiVersion"] = "v1";
    out["groups"] = groups;
    return out;
}

boost::json::object resourceList(const ResourceRegistry& registry, const std::string& group, const std::string& version) {
    boost::json::array resources;
    for (const auto& type : registry.all()) {
        if (type.group != group || type.version != version) continue;
        boost::json::object entry;
        entry["name"] = type.resource;
        entry["singularName"] = type.singular;
        entry["namespaced"] = type.namespaced;
        entry["kind"] = type.kind;
        entry["verbs"] = array(type.verbs);
        if (!type.shortNames.empty()) entry["shortNames"] = array(type.shortNames);
        if (!type.categories.empty()) entry["categories"] = array(type.categories);
        entry["storageVersionHash"] = storageVersionHash(type);
        resources.push_back(entry);
        for (const auto& name : type.subresources) {
            auto sub = subresource(type, name);
            boost::json::object s;
            s["name"] = type.resource + "/" + name;
            s["singularName"] = "";
            s["namespaced"] = type.namespaced;
            if (!sub.group.empty()) {
                s["group"] = sub.group;
                s["version"] = sub.version;
            }
            s["kind"] = sub.kind;
            s["verbs"] = array(sub.verbs);
            resources.push_back(s);
        }
    }
    boost::json::object out;
    out["kind"] = "APIResourceList";
    // The core list carries no apiVersion, as the real one does not.
    if (!group.empty()) out["apiVersion"] = "v1";
    out["groupVersion"] = group.empty() ? version : group + "/" + version;
    out["resources"] = resources;
    return out;
}

boost::json::object aggregated(const ResourceRegistry& registry, bool core, const std::string& discoveryVersion) {
    boost::json::array items;
    auto types = registry.all();
    for (const auto& group : registry.groups()) {
        if (group.empty() != core) continue;
        boost::json::array versions;
        for (const auto& v : registry.versions(group)) {
            boost::json::array resources;
            for (const auto& type : types) {
                if (type.group != group || type.version != v) continue;
                boost::json::object entry;
                entry["resource"] = type.resource;
                boost::json::object kind;
                kind["group"] = "";
                kind["version"] = "";
                kind["kind"] = type.kind;
                entry["responseKind"] = kind;
                entry["scope"] = type.namespaced ? "Namespaced" : "Cluster";
                entry["singularResource"] = type.singular;
                entry["verbs"] = array(type.verbs);
                if (!type.shortNames.empty()) entry["shortNames"] = array(type.shortNames);
                if (!type.categories.empty()) entry["categories"] = array(type.categories);
                boost::json::array subs;
                for (const auto& name : type.subresources) {
                    auto sub = subresource(type, name);
                    boost::json::object s;
                    s["subresource"] = name;
                    boost::json::object k;
                    k["group"] = sub.group;
                    k["version"] = sub.version;
                    k["kind"] = sub.kind;
                    s["responseKind"] = k;
                    s["verbs"] = array(sub.verbs);
                    subs.push_back(s);
                }
                if (!subs.empty()) entry["subresources"] = subs;
                resources.push_back(entry);
            }
            boost::json::object version;
            version["version"] = v;
            version["resources"] = resources;
            version["freshness"] = "Current";
            versions.push_back(version);
        }
        boost::json::object metadata;
        if (!group.empty()) metadata["name"] = group;
        metadata["creationTimestamp"] = nullptr;
        boost::json::object item;
        item["metadata"] = metadata;
        item["versions"] = versions;
        items.push_back(item);
    }
    boost::json::object out;
    out["kind"] = "APIGroupDiscoveryList";
    out["apiVersion"] = "apidiscovery.k8s.io/" + discoveryVersion;
    out["metadata"] = boost::json::object();
    out["items"] = items;
    return out;
}

}  // namespace kubetest::discovery
