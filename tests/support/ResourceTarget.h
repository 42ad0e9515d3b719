// The resource, namespace, name and subresource a request path addresses.
#pragma once

#include "tests/support/ResourceRegistry.h"

#include <string>

namespace kubetest {

struct ResourceTarget {
    ResourceType type;
    std::string namespaceName;
    std::string name;
    std::string subresource;
    bool collection() const { return name.empty(); }
};

}  // namespace kubetest
