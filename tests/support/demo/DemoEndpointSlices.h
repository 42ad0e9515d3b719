// The EndpointSlice the endpoint controller keeps for a Service: one endpoint per pod of its
// namespace that its selector matches, that has an address and has not finished, ready as the pod is.
#pragma once

#include "tests/support/demo/DemoBuilder.h"

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>

#include <optional>
#include <vector>

namespace kubetest {

// The endpoints of a Service's slice as its pods stand now; none for a Service without a selector.
std::optional<boost::json::array> endpointsOf(const boost::json::object& service, const std::vector<boost::json::object>& pods);

// None for a Service without a selector: its endpoints are someone else's to keep.
std::optional<boost::json::object> endpointSliceOf(const boost::json::object& service,
                                                   const std::vector<boost::json::object>& pods, DemoBuilder& builder);

}  // namespace kubetest
