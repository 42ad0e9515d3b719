// Kinds the write tests name without verbs: the rules and command lines read only a kind's names and
// scope.
#pragma once

#include "Dorvane/client/ResourceKind.h"

namespace dorvane::writes::testkinds {

inline const client::ResourceKind deployments{"apps", "v1", "deployments", "Deployment", "deployment", true, {}, {}, {}};
inline const client::ResourceKind roles{"rbac.authorization.k8s.io", "v1", "roles", "Role", "role", true, {}, {}, {}};

} // namespace dorvane::writes::testkinds
