// One object the stuck-deletion sweep found with a deletion timestamp, and what the sweep learnt of
// each owner it names.
#pragma once

#include "Dorvane/client/DynamicClient.h"
#include "Dorvane/client/ResourceKind.h"
#include "Platform/kube/Iso8601.h"

#include <optional>
#include <string>
#include <vector>

namespace dorvane::detector {

struct StuckObject {
    enum class OwnerPresence { present, missing, unknown };

    struct OwnerLink {
        std::string kind;
        std::string name;
        std::string uid; // empty when the reference has none
        OwnerPresence presence = OwnerPresence::unknown;
        std::optional<std::string> kindID;    // the served kind it resolved to
        std::optional<std::string> namespaceName; // the object's own, for a namespaced owner kind

        /// "<kind>/<name>/<uid>".
        std::string identity() const { return kind + "/" + name + "/" + uid; }
        bool operator==(const OwnerLink&) const = default;
    };

    std::string id; // the UID
    std::optional<std::string> resourceVersion;
    client::DynamicClient sourceClient; // the client of the sweep that found it
    client::ResourceKind kind;
    std::string name;
    std::optional<std::string> namespaceName;
    kube::Timestamp deletionTimestamp;
    std::vector<std::string> finalizers;
    std::vector<OwnerLink> owners;

    bool hasMissingOwner() const;
};

} // namespace dorvane::detector
