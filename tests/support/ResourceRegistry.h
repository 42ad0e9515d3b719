// The resource kinds the server serves: the built-in ones and those of stored custom resource definitions.
#pragma once

#include "tests/support/TestApiServer.h"

#include <boost/json/array.hpp>

#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace kubetest {

struct ResourceType {
    std::string group;
    std::string version;
    std::string resource;
    std::string kind;
    std::string singular;
    bool namespaced = true;
    std::vector<std::string> shortNames;
    std::vector<std::string> categories;
    std::vector<std::string> verbs;
    std::vector<std::string> subresources;   // "status", "scale", ...
    bool custom = false;
    boost::json::array printerColumns;       // a custom resource's additionalPrinterColumns

    ResourceId id() const { return {group, resource}; }
    std::string apiVersion() const { return group.empty() ? version : group + "/" + version; }
    // "pods", or "deployments.apps" outside the core group, as error messages name a resource.
    std::string qualified() const { return group.empty() ? resource : resource + "." + group; }
    bool hasSubresource(const std::string& name) const;
};

class ResourceRegistry {
public:
    ResourceRegistry();

    std::optional<ResourceType> find(const std::string& group, const std::string& version,
                                     const std::string& resource) const;
    // The preferred (first registered) version of a resource.
    std::optional<ResourceType> find(const ResourceId& id) const;
    std::optional<ResourceType> findKind(const std::string& group, const std::string& kind) const;
    std::vector<ResourceType> all() const;
    // Groups in registration order, the core group "" first.
    std::vector<std::string> groups() const;
    std::vector<std::string> versions(const std::string& group) const;

    // Serves (or stops serving) the resources a CustomResourceDefinition describes.
    void applyDefinition(const boost::json::object& definition);
    void removeDefinition(const boost::json::object& definition);
    // Serves a built-in kind from now on, or stops serving every kind of a group (an aggregated API going).
    void serve(ResourceType type);
    void withdraw(const std::string& group);

private:
    void add(ResourceType type);

    mutable std::mutex mutex_;
    std::vector<ResourceType> types_;
};

}  // namespace kubetest
