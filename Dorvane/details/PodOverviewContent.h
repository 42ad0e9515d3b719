// What the pod overview shows, card by card, derived from the typed Pod, its loaded Events and the
// session's condition history; the widgets only draw it.
#pragma once

#include "Dorvane/details/ContainerSectionContent.h"
#include "Dorvane/details/GenericOverviewContent.h"
#include "Dorvane/stores/ConditionHistoryStore.h"
#include "Platform/kube/models/Event.h"
#include "Platform/kube/models/Pod.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace dorvane::details {

struct PodOverviewContent {
    struct Condition {
        kube::PodCondition condition;
        ConditionLook look;
        std::optional<std::string> age; // "<age> ago"
    };
    struct Volume {
        std::string name;
        std::string type;
        std::string detail;
    };
    struct EventsCard {
        std::optional<std::string> failure; // "Could not load events: …", with "Retry events"
        bool loading = false;               // "Loading events…"
        bool empty = false;                 // "No events. Events expire after about an hour."
        std::vector<kube::Event> events;    // warnings first, then newest; kept below a failure
    };

    std::optional<GenericOverviewContent::Terminating> terminating;
    std::vector<GenericOverviewContent::Owner> owners;
    std::vector<GenericOverviewContent::MetadataRow> overviewRows;
    std::map<std::string, std::string> labels;
    std::map<std::string, std::string> annotations;
    bool showsScheduling = false;
    std::vector<GenericOverviewContent::MetadataRow> schedulingRows; // priority class, then selectors
    std::string tolerationsTitle;                                    // "<n> tolerations"
    std::vector<std::string> tolerations;
    std::vector<Condition> conditions;
    std::vector<ContainerSectionContent> initContainers;
    std::vector<ContainerSectionContent> containers;
    EventsCard events;
    bool showsMetrics = false;
    std::vector<GenericOverviewContent::TimelineEntry> timeline;
    std::vector<Volume> volumes;

    /// `events` and `eventsFailure` are the overview's own events load for this pod.
    static PodOverviewContent of(const kube::Pod& pod, const std::vector<kube::Event>* events,
                                 const std::optional<std::string>& eventsFailure,
                                 const std::vector<ConditionTransition>& transitions, kube::Timestamp now);

    /// The type and detail of a volume, by its first source.
    static std::pair<std::string, std::string> volumeSummary(const kube::Volume& volume);
    /// Key, operator, value, ":<effect>", "for <n>s", each when set; "(all taints)" without any.
    static std::string tolerationSummary(const kube::Toleration& toleration);
    /// Where the condition history keeps a pod: its UID, else "<namespace>/<name>" with "?" for a
    /// missing part.
    static std::string historyKey(const kube::Pod& pod);

    static constexpr const char* loadingEventsText = "Loading events\u2026";
    static constexpr const char* noEventsText = "No events. Events expire after about an hour.";
};

} // namespace dorvane::details
