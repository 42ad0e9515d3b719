// One pod of one context, as the pod tables select it.
#pragma once

#include "Platform/kube/models/Pod.h"

#include <functional>
#include <optional>
#include <string>

namespace dorvane::tables {

struct PodBrowseIdentity {
    std::string context;
    std::string uid; // never empty
    std::string namespaceName;
    std::string name;

    bool operator==(const PodBrowseIdentity&) const = default;

    // None unless the pod has metadata with a non-empty uid, a name and a namespace (either may be empty).
    static std::optional<PodBrowseIdentity> of(const kube::Pod& pod, const std::string& context);
};

} // namespace dorvane::tables

template <>
struct std::hash<dorvane::tables::PodBrowseIdentity> {
    std::size_t operator()(const dorvane::tables::PodBrowseIdentity& identity) const
    {
        return std::hash<std::string>()(identity.context) ^ (std::hash<std::string>()(identity.uid) << 1);
    }
};
