#include "Dorvane/details/GenericOverviewContent.h"
#include "Dorvane/components/JoinedText.h"

#include "Dorvane/components/AgeFormat.h"
#include "Dorvane/details/EventOrder.h"
#include "Dorvane/details/GenericDetailModel.h"
#include "Dorvane/session/ClusterSession.h"
#include "Dorvane/yaml/SecretMasking.h"

namespace dorvane::details {

ConditionLook ConditionLook::of(std::optional<bool> problem)
{
    if (!problem)
        return {components::SystemColor::gray, "questionmark.circle.fill"};
    if (*problem)
        return {components::SystemColor::orange, "exclamationmark.triangle.fill"};
    return {components::SystemColor::green, "checkmark.circle.fill"};
}

std::map<std::string, std::string> listedAnnotations(bool isCoreSecret, std::map<std::string, std::string> annotations)
{
    if (isCoreSecret) {
        for (auto& [key, text] : annotations) {
            if (editing::SecretMasking::conceals(key, text))
                text = editing::SecretMasking::concealedAnnotationText;
        }
    }
    return annotations;
}

GenericOverviewContent GenericOverviewContent::of(const GenericDetailModel& model, kube::Timestamp now)
{
    GenericOverviewContent content;
    const auto& row = model.row();
    const auto& kind = model.kind();
    const auto& meta = row.metadata;

    if (meta && meta->deletionTimestamp) {
        Terminating terminating{"Terminating for " + components::formatAge(*meta->deletionTimestamp, now), {}};
        if (!meta->finalizers.empty())
            terminating.finalizers = "finalizers: " + components::joined(meta->finalizers, ", ");
        content.terminating = std::move(terminating);
    }

    const auto* loaded = model.loaded();
    content.loadFailure = model.loadFailure();
    content.loading = !loaded && !content.loadFailure;
    if (loaded) {
        for (auto& condition : GenericCondition::conditions(loaded->object)) {
            const auto look = ConditionLook::of(condition.resource.isProblem(condition.type, condition.status));
            content.conditions.push_back({std::move(condition), look});
        }
    }

    if (auto failure = model.eventsFailure())
        content.eventsFailure = eventsFailurePrefix + *failure;
    if (const auto* events = model.events()) {
        for (const auto& event : *events) {
            if (content.recentWarnings.size() == 3)
                break;
            if (isWarningEvent(event))
                content.recentWarnings.push_back(event);
        }
    }

    const auto transitions = model.session().conditionHistory().transitions(model.historyKey());
    if (transitions.size() >= 2) {
        const auto resource = loaded ? ConditionResource::of(loaded->object) : ConditionResource{};
        for (const auto& transition : transitions) {
            content.timeline.push_back({transition.id, transition.type, transition.status, transition.reason,
                                        transition.message, transition.transitionTime.value_or(transition.observedAt),
                                        ConditionLook::of(resource.isProblem(transition.type, transition.status)).tint});
        }
    }

    if (meta) {
        for (const auto& owner : meta->ownerReferences)
            content.owners.push_back({owner, owner.kind + "/" + owner.name, "Open " + owner.kind + " " + owner.name,
                                      owner.controller == true});
    }

    content.metadataRows.push_back({"Name", row.name});
    if (row.namespaceName)
        content.metadataRows.push_back({"Namespace", *row.namespaceName});
    content.metadataRows.push_back({"Kind", kind.kind + " (" + kind.apiVersion() + ")"});
    if (row.created)
        content.metadataRows.push_back({"Created", " (" + components::formatAge(*row.created, now) + " ago)", false,
                                        row.created});
    if (meta && meta->uid)
        content.metadataRows.push_back({"UID", *meta->uid});
    if (meta && meta->resourceVersion)
        content.metadataRows.push_back({"Resource version", *meta->resourceVersion});
    if (meta) {
        content.labels = meta->labels;
        content.annotations = listedAnnotations(kind.group.empty() && kind.resource == "secrets", meta->annotations);
    }
    return content;
}

} // namespace dorvane::details
