// Every text of the stuck object's detail: the terminating banner, the owner rows, the event rows,
// the Force cleanup card and the help of its buttons.
#pragma once

#include "Dorvane/components/StatusSeverity.h"
#include "Dorvane/components/SystemColor.h"
#include "Dorvane/detector/StuckObject.h"
#include "Platform/kube/models/Event.h"

#include <optional>
#include <string>
#include <string_view>

namespace dorvane::detector {

struct OwnerRowContent {
    std::string symbol;
    components::SystemColor color;
    std::string text; // "<kind>/<name>"
    bool linked;      // shown as a link that opens the owner
    std::string linkHelp;
    std::optional<std::string> missingChip;  // "missing"
    std::optional<std::string> unverifiedTag; // "unverified"
    std::string accessibilityLabel;
};

struct StuckObjectDetailContent {
    static constexpr std::string_view nothingSelectedTitle = "Nothing selected";
    static constexpr std::string_view nothingSelectedDescription =
        "Select a terminating object to see its finalizers, owner chain, and recent events.";
    static constexpr std::string_view finalizersNote =
        "The finalizer string usually names the controller that must run before the object is freed.";
    static constexpr std::string_view noOwnersText =
        "No owner references. This does not identify the cause of delayed deletion.";
    static constexpr std::string_view loadingEventsText = "Loading events\u2026";
    static constexpr std::string_view noEventsText =
        "No events. They expire after about an hour, so a long-stuck object often has none.";
    static constexpr std::string_view forceCleanupText =
        "A nudge changes an annotation and may trigger reconciliation; it does not guarantee cleanup. Owner presence "
        "does not establish whether the finalizer's controller is running or cleanup completed. Inspect controller "
        "health, events, and external resources before removing finalizers. Removal bypasses cleanup and can leak "
        "resources.";
    static constexpr std::string_view stripHelpText = "Force-remove finalizers so garbage collection can finish";

    static std::string bannerTitle(const StuckObject& object, kube::Timestamp now);
    static std::string bannerDetail(const StuckObject& object);
    static OwnerRowContent ownerRow(const StuckObject::OwnerLink& owner);
    /// The reason, or "—" without one.
    static std::string eventReason(const kube::Event& event);
    /// "×<count>" for a count above 1.
    static std::optional<std::string> eventCount(const kube::Event& event);
    static std::string openHelp(const StuckObject& object);
};

} // namespace dorvane::detector
