// The OpenAPI documents clients read to learn what the server supports: the v3 root index and one
// v3 document per group version, with the operations of each resource, their query parameters and
// the schemas of the built-in kinds; and the single v2 document.
#pragma once

#include "tests/support/ResourceRegistry.h"

#include <boost/json/object.hpp>

#include <string>

namespace kubetest::openapi {

boost::json::object root(const ResourceRegistry& registry);
// `groupVersion` is "api/v1" or "apis/<group>/<version>"; empty when not served.
boost::json::object groupVersion(const ResourceRegistry& registry, const std::string& path);
boost::json::object v2(const ResourceRegistry& registry);

}  // namespace kubetest::openapi
