// What the event detail shows of one event: its header chip and heading, the message, and the
// labelled rows of its Object, Timing and Provenance cards.
#pragma once

#include "Dorvane/components/StatusSeverity.h"
#include "Dorvane/events/FirehoseEvent.h"

#include <optional>
#include <string>
#include <vector>

namespace dorvane::events {

struct FirehoseDetailContent {
    struct Row {
        std::string label;
        std::string value;
        bool link = false; // the Involved row, when its object can be opened
    };

    std::string chipText;                 // the type, or "Event"
    components::StatusSeverity chipSeverity = components::StatusSeverity::warning;
    std::string heading;                  // the reason, or "—"
    std::string message;                  // "No message." when there is none
    bool messageIsPlaceholder = false;
    std::vector<Row> objectRows;          // Involved, Namespace, API version
    kube::Timestamp lastSeen{};
    std::optional<kube::Timestamp> firstSeen; // only when it differs from lastSeen
    std::optional<std::string> occurrences;   // a count of 2 or more
    std::vector<Row> provenanceRows;      // Reported by, Event name; no card when empty

    static FirehoseDetailContent of(const FirehoseEvent& event, bool canOpenObject);
};

} // namespace dorvane::events
