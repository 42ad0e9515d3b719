// What is wrong with a pod, and the one rule that colours a pod's status cell in every pod table.
#pragma once

#include "Dorvane/components/StatusSeverity.h"
#include "Platform/kube/models/Event.h"
#include "Platform/kube/models/Pod.h"

#include <string>
#include <string_view>
#include <vector>

namespace dorvane::tables::PodDiagnostics {

// The severity of a server-side pod table's status text: "Running" is ok only when the ready text
// reads "n/n"; "Err" counts anywhere in the text, not only at its start.
components::StatusSeverity severity(std::string_view status, std::string_view ready, bool deleting);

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

} // namespace dorvane::tables::PodDiagnostics
