#include "tests/support/LocalApiServices.h"

#include <boost/json.hpp>

namespace kubetest {

void seedLocalApiServices(const Seeder& seed, const ResourceRegistry& registry) {
    for (const auto& group : registry.groups())
        for (const auto& version : registry.versions(group)) {
            boost::json::object service;
            service["apiVersion"] = "apiregistration.k8s.io/v1";
            service["kind"] = "APIService";
            service["metadata"] = boost::json::object{
                {"name", version + "." + group},
                {"labels", boost::json::object{{"kube-aggregator.kubernetes.io/automanaged", "onstart"}}}};
            boost::json::object spec{{"version", version}, {"groupPriorityMinimum", group.empty() ? 18000 : 17800},
                                     {"versionPriority", 15}};
            if (!group.empty()) spec["group"] = group;
            service["spec"] = std::move(spec);
            service["status"] = boost::json::object{
                {"conditions", boost::json::array{boost::json::object{{"type", "Available"},
                                                                      {"status", "True"},
                                                                      {"reason", "Local"},
                                                                      {"message", "Local APIServices are always available"}}}}};
            seed(std::move(service));
        }
}

}  // namespace kubetest
