// The APIServices an API server keeps for its own group versions ("v1.", "v1.apps", …): served
// locally, so they name no Service and carry no CA bundle.
#pragma once

#include "tests/support/ResourceRegistry.h"
#include "tests/support/Scenarios.h"

namespace kubetest {

void seedLocalApiServices(const Seeder& seed, const ResourceRegistry& registry);

}  // namespace kubetest
