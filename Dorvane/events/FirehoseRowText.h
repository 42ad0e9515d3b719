// The texts of one event row of the stream pane: its symbol, reason, count and spoken summary.
#pragma once

#include "Dorvane/components/SystemColor.h"
#include "Dorvane/events/FirehoseEvent.h"

#include <string>
#include <string_view>

namespace dorvane::events {

struct FirehoseRowText {
    /// "checkmark.circle" for a Normal event, "exclamationmark.triangle.fill" for a warning.
    static std::string_view symbolName(const FirehoseEvent& event);
    /// Gray for a Normal event, orange for a warning.
    static components::SystemColor symbolColor(const FirehoseEvent& event);
    /// The reason, or "—".
    static std::string reasonText(const FirehoseEvent& event);
    /// "×4" for a count of 2 or more; empty otherwise.
    static std::string countText(const FirehoseEvent& event);
    /// The message when present and not empty; empty otherwise.
    static std::string messageText(const FirehoseEvent& event);
    /// "Warning, BackOff, on pod/web-0, in shop, 4 occurrences, last 5m ago, Back-off restarting ...".
    static std::string accessibilityText(const FirehoseEvent& event, kube::Timestamp now);
};

} // namespace dorvane::events
