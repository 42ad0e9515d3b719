// How a typed Pod of the pod table is shown by the generic inspector: the core pods kind it is
// listed under, and the table row made from its metadata.
#pragma once

#include "Dorvane/client/ResourceKind.h"
#include "Dorvane/watch/RowItem.h"
#include "Platform/kube/models/Pod.h"

#include <vector>

namespace dorvane::details {

/// The catalogue's first kind whose id is "pods"; before discovery has it, a fixed core v1 Pod
/// kind without verbs (so no write control is offered until the catalogue knows them).
client::ResourceKind podsKind(const std::vector<client::ResourceKind>& catalog);

/// id the UID (else "<namespace>/<name>", each empty when absent), name, namespace, creation time,
/// deletion flag and the metadata itself; no cells.
watch::RowItem podRow(const kube::Pod& pod);

} // namespace dorvane::details
