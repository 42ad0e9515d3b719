// What the inspector's Overview tab shows for an object without a pod overview, block by block,
// derived from the selection, its loads and the condition history; the widgets only draw it.
#pragma once

#include "Dorvane/components/SystemColor.h"
#include "Dorvane/details/GenericCondition.h"
#include "Dorvane/stores/ConditionHistoryStore.h"
#include "Platform/kube/models/Event.h"
#include "Platform/kube/models/OwnerReference.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace dorvane::details {

class GenericDetailModel;

struct ConditionLook {
    components::SystemColor tint = components::SystemColor::gray;
    std::string symbolName; // the card's symbol; the timeline draws only the tint
    /// Green and a check when healthy, orange and a triangle for a problem, gray and a question
    /// mark without a verdict.
    static ConditionLook of(std::optional<bool> problem);
};

struct GenericOverviewContent {
    struct Terminating {
        std::string title;                     // "Terminating for <age>"
        std::optional<std::string> finalizers = {}; // "finalizers: a, b"
    };
    struct Condition {
        GenericCondition condition;
        ConditionLook look;
    };
    struct TimelineEntry {
        std::string id;
        std::string type;
        std::string status;
        std::optional<std::string> reason;
        std::optional<std::string> message;
        kube::Timestamp time; // the transition's time, else when it was observed
        components::SystemColor tint = components::SystemColor::gray;
    };
    struct Owner {
        kube::OwnerReference reference;
        std::string title;   // "<kind>/<name>"
        std::string tooltip; // "Open <kind> <name>"
        bool controller = false;
    };
    struct MetadataRow {
        std::string key;
        std::string value;
        bool mono = true;
        // Shown before `value` as a date in the user's locale, which only the view knows.
        std::optional<kube::Timestamp> date = {};
    };

    std::optional<Terminating> terminating;
    std::optional<std::string> loadFailure; // shown with Retry; a loaded value beside it is stale
    bool loading = false;                   // "Loading object…"
    std::vector<Condition> conditions;
    std::optional<std::string> eventsFailure; // "Could not load events: …" with Retry
    std::vector<kube::Event> recentWarnings;  // the first three Warning events
    std::vector<TimelineEntry> timeline;      // empty below two transitions
    std::vector<Owner> owners;
    std::vector<MetadataRow> metadataRows;
    std::map<std::string, std::string> labels;
    std::map<std::string, std::string> annotations;

    static GenericOverviewContent of(const GenericDetailModel& model, kube::Timestamp now);

    static constexpr const char* loadingText = "Loading object\u2026";
    static constexpr const char* eventsFailurePrefix = "Could not load events: ";
};

/// A core Secret's last-applied annotation, and any other that embeds a Secret manifest, replaced
/// by the masking's concealed text; other kinds as they are.
std::map<std::string, std::string> listedAnnotations(bool isCoreSecret, std::map<std::string, std::string> annotations);

} // namespace dorvane::details
