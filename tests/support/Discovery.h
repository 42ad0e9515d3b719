// Discovery documents built from the registered kinds: aggregated (apidiscovery.k8s.io v2 and v2beta1)
// and legacy, plus /version.
#pragma once

#include "tests/support/ResourceRegistry.h"

#include <boost/json/object.hpp>

#include <string>

namespace kubetest::discovery {

boost::json::object version();
boost::json::object legacyCoreVersions(const std::string& serverAddress);
boost::json::object legacyGroups(const ResourceRegistry& registry);
// Empty when the group is not served.
boost::json::object legacyGroup(const ResourceRegistry& registry, const std::string& group);
boost::json::object resourceList(const ResourceRegistry& registry, const std::string& group, const std::string& version);
// `core` picks the document of /api (the core group) rather than /apis.
boost::json::object aggregated(const ResourceRegistry& registry, bool core, const std::string& discoveryVersion);

}  // namespace kubetest::discovery
