// The events of one object (a Pod, a Node, ...) as the grouped stream lists them, and how the
// visible rows become groups.
#pragma once

#include "Dorvane/events/FirehoseEvent.h"

#include <optional>
#include <string>
#include <vector>

namespace dorvane::events {

struct ObjectGroup {
    std::string id; // "<kind>|<event namespace>|<name>", "?" for a missing kind or name
    std::string kind;
    std::optional<std::string> namespaceName;
    std::string name;
    std::vector<FirehoseEventPtr> events; // newest first

    /// The effective time of the first event; the distant past without events.
    kube::Timestamp latest() const;
    /// "pod/web-0": the kind in lower case.
    std::string title() const;
    /// "1 event", "3 events".
    std::string countText() const;
    /// "Pod web-0, in shop, 3 events".
    std::string accessibilityLabel() const;
};

/// The later `latest` first; equal times by the smaller id.
bool objectGroupOrder(const ObjectGroup& a, const ObjectGroup& b);

/// One group per object of `visibleRows` (kept in their order inside each group), sorted.
std::vector<ObjectGroup> objectGroups(const std::vector<FirehoseEventPtr>& visibleRows);

} // namespace dorvane::events
