// One revision of a Helm release: one release Secret of type "helm.sh/release.v1", as its metadata
// and labels describe it. Its `uid` keys every per-revision cache of the model.
#pragma once

#include "Platform/kube/Iso8601.h"

#include <cstdint>
#include <optional>
#include <string>

namespace dorvane::helm {

struct HelmRevision {
    std::int64_t revision = 0;                // the label "version"
    std::string status;                       // the label "status", "unknown" without one
    std::optional<kube::Timestamp> created;   // the Secret's creationTimestamp
    std::string secretName;
    std::string namespaceName;
    std::string uid;                          // the Secret's uid, else "<namespace>/<secretName>"

    std::int64_t id() const { return revision; }
    bool operator==(const HelmRevision&) const = default;
};

} // namespace dorvane::helm
