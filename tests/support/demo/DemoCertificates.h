// The demo's certificate estate, made when the server starts with dates relative to the demo's now:
// TLS Secrets (one expiring in 5 days, one in 20, one expired, one holding a chain, one renewed but
// not yet rolled out), cert-manager with its Certificates,
// webhook configurations, APIServices and a conversion webhook with CA bundles, and the pods and
// Services that use the Secrets; and what the serving pods present on their TLS ports, chosen by
// the server name a client sends: the current leaf, a renewed leaf not yet rolled out, one that
// no bundle holding it trusts.
#pragma once

#include "tests/support/Scenarios.h"
#include "tests/support/demo/DemoBuilder.h"
#include "tests/support/subresources/SubresourceTypes.h"

#include <cstdint>
#include <vector>

namespace kubetest {

// The server a port-forward to this pod port reaches.
struct DemoPortBackend {
    std::string namespaceName;
    std::string pod;
    std::uint16_t port = 0;
    PortBackend backend;
};

std::vector<DemoPortBackend> seedCertificateEstate(const Seeder& seed, DemoBuilder& builder);

}  // namespace kubetest
