// The OpenAPI v3 documents clients read to learn what the server supports: the root index and one
// document per group version, with the operations of each resource and their query parameters.
#pragma once

#include "tests/support/ResourceRegistry.h"

#include <boost/json/object.hpp>

#include <string>

namespace kubetest::openapi {

boost::json::object root(const ResourceRegistry& registry);
// `groupVersion` is "api/v1" or "apis/<group>/<version>"; empty when not served.
boost::json::object groupVersion(const ResourceRegistry& registry, const std::string& path);

}  // namespace kubetest::openapi
