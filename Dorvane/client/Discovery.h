// Learns the resource kinds an API server serves: aggregated discovery documents first, the legacy
// group and resource lists as the fallback, root by root ("/api" and "/apis").
#pragma once

#include "Dorvane/client/APIGroupDiscoveryList.h"
#include "Dorvane/client/APIResourceList.h"
#include "Dorvane/client/DynamicClient.h"
#include "Dorvane/client/ResourceKind.h"

#include <boost/asio/awaitable.hpp>

#include <memory>
#include <string>
#include <vector>

namespace dorvane::client {

class ByteBudget;

inline constexpr const char* aggregatedDiscoveryAccept =
    "application/json;g=apidiscovery.k8s.io;v=v2;as=APIGroupDiscoveryList";

// Every kind that can be listed and watched, sorted by id (stable). Throws the group root's error
// when its legacy documents fail, else the core root's; a failed aggregated request only moves its
// root to the legacy documents, and a group whose resource list fails contributes nothing. At most
// eight group versions are fetched at once, and all documents of one run together stay within the
// client's read cap (beyond it the run fails with TransportFailure::responseTooLarge). The merge,
// filter and sort run on the caller's executor.
boost::asio::awaitable<std::vector<ResourceKind>> discoverResourceKinds(DynamicClient client);

// The kinds of one root, aggregated first, legacy on fallback; its documents count against `budget`.
boost::asio::awaitable<std::vector<ResourceKind>> discoverRoot(DynamicClient client, std::shared_ptr<ByteBudget> budget,
                                                               std::string root);

// Pure conversions: every resource of an aggregated group once, with the first version listing it;
// and a legacy resource list without its subresources.
std::vector<ResourceKind> aggregatedResourceKinds(const APIGroupDiscovery& group);
std::vector<ResourceKind> legacyResourceKinds(const std::vector<LegacyAPIResource>& resources,
                                              const std::string& group, const std::string& version);

} // namespace dorvane::client
