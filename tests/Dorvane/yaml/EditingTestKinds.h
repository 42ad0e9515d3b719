// The node kind the editing tests open, with the verbs an editor checks.
#pragma once

#include "Dorvane/client/ResourceKind.h"

namespace dorvane::editing::testkinds {

inline const client::ResourceKind nodes{"", "v1", "nodes", "Node", "node", false, {"get", "update"}, {}, {}};

} // namespace dorvane::editing::testkinds
