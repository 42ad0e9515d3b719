// metrics.k8s.io/v1beta1 as metrics-server serves it: PodMetrics and NodeMetrics built from the usage a
// test set, for objects that exist; 503 for every request while the API is switched to unavailable.
#pragma once

#include "tests/support/ApiExchange.h"
#include "tests/support/ResourceTarget.h"

#include <optional>
#include <string>

namespace kubetest {

struct ServerState;

class MetricsApi {
public:
    explicit MetricsApi(ServerState& state) : state_(state) {}

    // The 503 answer for a path of the group's version while it is unavailable; none otherwise.
    std::optional<ApiResponse> unavailable(const std::string& path) const;
    ApiResponse answer(const ResourceTarget& target, const std::string& verb, const ApiRequest& request);

private:
    ServerState& state_;
};

}  // namespace kubetest
