// The server-side Table records the watchers read, under the names the watch code uses.
#pragma once

#include "Dorvane/client/KubeTable.h"
#include "Dorvane/client/TableWatchEvent.h"
#include "Platform/kube/models/ObjectMeta.h"

namespace dorvane::watch {

using client::KubeTable;
using client::PartialObjectMetadata;
using client::TableColumnDefinition;
using client::TableRow;
using client::TableWatchEvent;
using kube::ObjectMeta;

} // namespace dorvane::watch
