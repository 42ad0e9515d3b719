// What is wrong with a pod, as the inspector's "Needs attention" card lists it.
#pragma once

#include "Dorvane/components/StatusSeverity.h"
#include "Platform/kube/models/Event.h"
#include "Platform/kube/models/Pod.h"

#include <string>
#include <string_view>
#include <vector>

namespace dorvane::details::PodDiagnostics {

struct Issue {
    std::string id; // "<category>:<subject>" or the category alone
    std::string title;
    std::string message; // the cluster's explanation, often empty
    components::StatusSeverity severity = components::StatusSeverity::unknown;

    /// "Init container", "Container", "condition" or "event": the id up to its first ":".
    std::string_view category() const;
    bool operator==(const Issue&) const = default;
};

/// The pod's problems, worst first: its init containers' and containers' (one each at most, the
/// worst state first), its problem conditions in their order, then its latest Warning event.
/// `events` are the pod's own.
std::vector<Issue> issues(const kube::Pod& pod, const std::vector<kube::Event>& events);

/// The first issue of each category, in order.
std::vector<Issue> summary(const std::vector<Issue>& issues);

} // namespace dorvane::details::PodDiagnostics
