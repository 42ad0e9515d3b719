// The defaults the API server writes into the built-in kinds it stores: a Deployment's strategy and
// limits, a pod template's policies, container pull and termination settings, Service ports.
#pragma once

#include "tests/support/ResourceRegistry.h"

#include <boost/json/object.hpp>

namespace kubetest {

// Fills what is missing; what the object already holds is kept.
void applyDefaults(const ResourceType& type, boost::json::object& object);

}  // namespace kubetest
