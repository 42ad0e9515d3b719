// The orders of core Events in the inspector: newest first by the one time stamp that counts, and
// the pod overview's warnings-first order.
#pragma once

#include "Platform/kube/models/Event.h"

#include <optional>
#include <vector>

namespace dorvane::details {

/// The time that counts for an Event: its lastTimestamp, else its eventTime, else its
/// firstTimestamp; none (the distant past) without any.
std::optional<kube::Timestamp> eventTime(const kube::Event& event);

/// Whether `a` is strictly newer than `b` by eventTime; false for equal times.
bool eventDateOrder(const kube::Event& a, const kube::Event& b);

/// Newest first, stable: equal times and untimed Events keep their order, untimed ones last.
void sortEventsNewestFirst(std::vector<kube::Event>& events);

/// The type is exactly "Warning".
bool isWarningEvent(const kube::Event& event);

/// Warnings before the others, then newest first; false for equal keys.
bool eventSortsFirst(const kube::Event& a, const kube::Event& b);

} // namespace dorvane::details
