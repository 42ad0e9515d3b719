// What one Event row of the inspector shows and says: symbol, reason, repeat count, age and message.
#pragma once

#include "Dorvane/components/SystemColor.h"
#include "Platform/kube/models/Event.h"

#include <optional>
#include <string>

namespace dorvane::details {

struct EventRowContent {
    std::string symbolName; // "exclamationmark.triangle.fill" for a warning, else "info.circle"
    components::SystemColor symbolColor = components::SystemColor::secondary;
    std::string reason;                 // "—" without one
    std::optional<std::string> count;   // "×<n>" from two on
    std::optional<kube::Timestamp> since; // none without any time stamp: the age reads "—"
    std::optional<std::string> message;
    std::string accessibilityLabel; // "<reason or Event>, warning|info[, <n> times][, <message>]"

    static EventRowContent of(const kube::Event& event);
    /// What the age shows for an Event without any time stamp, instead of an age since the
    /// distant past.
    static constexpr const char* missingAgeText = "\u2014";
};

} // namespace dorvane::details
