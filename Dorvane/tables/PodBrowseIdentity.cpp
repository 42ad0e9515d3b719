#include "Dorvane/tables/PodBrowseIdentity.h"

namespace dorvane::tables {

std::optional<PodBrowseIdentity> PodBrowseIdentity::of(const kube::Pod& pod, const std::string& context)
{
    if (!pod.metadata)
        return std::nullopt;
    const kube::ObjectMeta& meta = *pod.metadata;
    if (!meta.uid || meta.uid->empty() || !meta.name || !meta.namespaceName)
        return std::nullopt;
    return PodBrowseIdentity{context, *meta.uid, *meta.namespaceName, *meta.name};
}

} // namespace dorvane::tables
