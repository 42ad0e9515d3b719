#include "Dorvane/details/PodDetailSelection.h"

#include "Dorvane/watch/RowID.h"

namespace dorvane::details {

client::ResourceKind podsKind(const std::vector<client::ResourceKind>& catalog)
{
    for (const auto& kind : catalog) {
        if (kind.isCorePods())
            return kind;
    }
    client::ResourceKind fallback;
    fallback.version = "v1";
    fallback.resource = "pods";
    fallback.kind = "Pod";
    fallback.singular = "pod";
    fallback.namespaced = true;
    fallback.shortNames = {"po"};
    fallback.categories = {"all"};
    return fallback;
}

watch::RowItem podRow(const kube::Pod& pod)
{
    watch::RowItem row;
    if (!pod.metadata) {
        row.id = "/";
        return row;
    }
    const auto& meta = *pod.metadata;
    row.id = watch::rowID(meta);
    row.name = meta.name.value_or("");
    row.namespaceName = meta.namespaceName;
    row.created = meta.creationTimestamp;
    row.deletionRequested = meta.deletionTimestamp.has_value();
    row.metadata = meta;
    return row;
}

} // namespace dorvane::details
