// How many objects of five dependent kinds in the same namespace name an object as their owner:
// what a delete may cascade to. A kind that cannot be counted is reported as failed, which counts as
// possible dependents; the scan itself never fails.
#pragma once

#include "Dorvane/client/ResourceKind.h"

#include <boost/asio/awaitable.hpp>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace dorvane::client {
class DynamicClient;
}

namespace dorvane::writes {

class CascadePreview {
public:
    struct Result {
        struct Count {
            std::string kind; // the kind name, "Pod"
            std::int64_t count = 0; // at least 1
            bool operator==(const Count&) const = default;
        };
        std::vector<Count> counts;          // largest first
        std::vector<std::string> failedKinds; // ascending
        bool mayHaveDependents() const;
        std::int64_t total() const;
        bool operator==(const Result&) const = default;
    };

    static constexpr std::array<std::string_view, 5> dependentKindIDs{
        "pods", "replicasets.apps", "controllerrevisions.apps", "jobs.batch", "endpointslices.discovery.k8s.io"};
    static constexpr std::string_view discoveryUnavailable = "Discovery unavailable";
    static constexpr std::string_view notMetadataListText = "Dependent response is not a metadata list";
    static constexpr std::string_view endlessListText = "Dependent list did not end";
    /// Pages one kind may take before it counts as failed (a server that never stops paging).
    static constexpr int pageCap = 200;

    using CountFunction = std::function<boost::asio::awaitable<std::int64_t>(client::ResourceKind)>;

    /// Counts the selected kinds in parallel; never throws.
    static boost::asio::awaitable<Result> scan(std::vector<client::ResourceKind> catalog, CountFunction count);

    /// The items of `kind` in `namespaceName` whose owner references carry `ownerUID`, read in
    /// metadata-only pages of 500. A repeated continue token, or more than `pageCap` pages, fails it.
    static boost::asio::awaitable<std::int64_t> countDependents(client::ResourceKind kind, std::string namespaceName,
                                                                std::string ownerUID, client::DynamicClient client);
};

} // namespace dorvane::writes
