// The demo's certificate estate, made when the server starts with dates relative to the demo's now:
// TLS Secrets (one expiring in 5 days, one in 20, one expired, one holding a chain, one renewed but
// not yet rolled out), cert-manager with its Certificates,
// webhook configurations, APIServices and a conversion webhook with CA bundles, and the pods and
// Services that use the Secrets.
#pragma once

#include "tests/support/Scenarios.h"
#include "tests/support/demo/DemoBuilder.h"

namespace kubetest {

void seedCertificateEstate(const Seeder& seed, DemoBuilder& builder);

}  // namespace kubetest
