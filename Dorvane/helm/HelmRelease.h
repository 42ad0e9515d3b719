// One Helm release of a namespace with its revision history, newest first.
#pragma once

#include "Dorvane/helm/HelmRevision.h"

#include <string>
#include <vector>

namespace dorvane::helm {

struct HelmRelease {
    std::string name;          // the label "name" of its Secrets
    std::string namespaceName; // the namespace of its Secrets
    std::vector<HelmRevision> revisions; // never empty; by revision, highest first

    /// "<namespace>/<name>".
    std::string id() const { return namespaceName + "/" + name; }
    const HelmRevision& newest() const { return revisions.front(); }
    bool operator==(const HelmRelease&) const = default;
};

} // namespace dorvane::helm
