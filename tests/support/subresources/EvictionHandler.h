// POST .../pods/{name}/eviction (policy/v1 Eviction): checks the pod's PodDisruptionBudget against the
// pods it covers now, then deletes the pod through the ordinary delete with the eviction's deleteOptions.
#pragma once

#include "tests/support/ApiExchange.h"
#include "tests/support/ResourceTarget.h"

#include <boost/json/object.hpp>

namespace kubetest {

struct ServerState;

class EvictionHandler {
public:
    explicit EvictionHandler(ServerState& state) : state_(state) {}
    ApiResponse evict(const ResourceTarget& target, const ApiRequest& request);

    // Whether a label selector (matchLabels, matchExpressions) picks an object with these labels.
    static bool selects(const boost::json::object& selector, const boost::json::object* labels);

private:
    ServerState& state_;
};

}  // namespace kubetest
