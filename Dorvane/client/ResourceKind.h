// One resource type an API server serves, and the REST paths built from it.
#pragma once

#include <boost/json/value.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dorvane::client {

struct ResourceKind {
    std::string group; // "" for the core group
    std::string version;
    std::string resource; // plural, the last segment of a collection path
    std::string kind;
    std::string singular;
    bool namespaced = false;
    std::vector<std::string> verbs;
    std::vector<std::string> shortNames;
    std::vector<std::string> categories;

    // "<resource>.<group>", or the resource alone for the core group. Stored by favourites and panes.
    std::string id() const;
    // The core group's pods: the one kind with typed pod views, a shell and the pod watcher. A
    // "pods" of another group is not.
    bool isCorePods() const { return group.empty() && resource == "pods"; }
    bool hasVerb(std::string_view verb) const;
    // "<group>/<version>", or the version alone for the core group.
    std::string apiVersion() const;
    // "/apis/<group>/<version>", or "/api/<version>" for the core group; no trailing slash.
    std::string groupVersionPath() const;
    // The collection path; a namespace is used only by a namespaced kind, and none means all.
    std::string collectionPath(const std::optional<std::string>& namespaceName = std::nullopt) const;

    bool operator==(const ResourceKind&) const = default;
    std::size_t hash() const;

    // The JSON form with exactly the field names as keys; reading requires all nine (DecodingError).
    static ResourceKind fromJSON(const boost::json::value& value);
    boost::json::value toJSON() const;
};

} // namespace dorvane::client

template <>
struct std::hash<dorvane::client::ResourceKind> {
    std::size_t operator()(const dorvane::client::ResourceKind& kind) const { return kind.hash(); }
};
