#include "Dorvane/sections/RichDetailSectionModel.h"
#include "Dorvane/sections/SectionBuilders.h"
#include "Dorvane/sections/SelectorTexts.h"
#include "Dorvane/workloads/WorkloadSectionBuilders.h"

namespace dorvane::workloads {

using namespace sections;

namespace {

struct Workload {
    kube::ObjectMeta metadata;
    std::optional<Fields> spec;
    std::optional<Fields> status;
    std::optional<LabelSelector> selector;
};

Workload readWorkload(const Fields& root)
{
    Workload workload{decodeMetadata(root), childFields(root, "spec"), childFields(root, "status"), std::nullopt};
    if (workload.spec)
        if (const auto* value = workload.spec->find("selector"))
            workload.selector = LabelSelector::fromJSON(*value, workload.spec->pathOf("selector"));
    return workload;
}

std::int64_t statusCount(const Workload& workload, std::string_view key)
{
    return workload.status ? workload.status->optionalInt64(key).value_or(0) : 0;
}

std::int64_t desiredReplicas(const Workload& workload)
{
    return workload.spec ? workload.spec->optionalInt64("replicas").value_or(1) : 1;
}

SectionChip readyChip(std::int64_t ready, std::int64_t desired, StatusSeverity whenDone)
{
    return {std::to_string(ready) + "/" + std::to_string(desired) + " ready",
            ready < desired ? StatusSeverity::progressing : whenDone};
}

void addSelectorRow(SectionCard& card, const Workload& workload)
{
    if (const auto text = labelSelectorString(workload.selector))
        card.items.push_back(KeyValueItem{"Selector", *text, true});
}

ActionsBlock actionsFor(const SectionInput& input, std::vector<ActionsBlock::Control> controls, std::int64_t current)
{
    ActionsBlock actions;
    actions.controls = std::move(controls);
    actions.namespaceName = input.row.namespaceName;
    actions.name = input.row.name;
    actions.currentReplicas = current;
    return actions;
}

// The pod template card, then the pods the selector matches.
void addTemplateAndPods(SectionModel& model, const SectionInput& input, const Workload& workload)
{
    if (auto card = podTemplateCard(workload.spec))
        model.blocks.push_back(*card);
    if (auto pods = ownedPodsBlock(input.row.namespaceName, labelSelectorString(workload.selector)))
        model.blocks.push_back(*pods);
}

std::string strategyText(const Workload& workload)
{
    std::optional<Fields> strategy = workload.spec ? childFields(*workload.spec, "strategy") : std::nullopt;
    const std::string type = strategy ? strategy->optionalString("type").value_or("RollingUpdate") : "RollingUpdate";
    if (type != "RollingUpdate")
        return type;
    std::optional<std::string> surge, unavailable;
    if (strategy)
        if (const auto rolling = childFields(*strategy, "rollingUpdate")) {
            surge = intOrStringMember(*rolling, "maxSurge");
            unavailable = intOrStringMember(*rolling, "maxUnavailable");
        }
    return "RollingUpdate (maxSurge " + surge.value_or("25%") + ", maxUnavailable " + unavailable.value_or("25%") + ")";
}

std::string updateStrategyType(const Workload& workload)
{
    if (!workload.spec)
        return "RollingUpdate";
    const auto strategy = childFields(*workload.spec, "updateStrategy");
    return strategy ? strategy->optionalString("type").value_or("RollingUpdate") : "RollingUpdate";
}

} // namespace

SectionModel deploymentSections(const SectionInput& input)
{
    const Workload workload = readWorkload(Fields(input.object, {}));
    const std::int64_t desired = desiredReplicas(workload);
    const std::int64_t ready = statusCount(workload, "readyReplicas");

    SectionCard rollout{"Rollout", {}};
    ChipRow chips{{readyChip(ready, desired, StatusSeverity::ok)}};
    if (workload.spec && workload.spec->optionalBool("paused").value_or(false))
        chips.chips.push_back({"Paused", StatusSeverity::warning});
    const auto observed = workload.status ? workload.status->optionalInt64("observedGeneration") : std::nullopt;
    if (observed && workload.metadata.generation && *observed < *workload.metadata.generation)
        chips.chips.push_back({"Spec not yet observed", StatusSeverity::progressing});
    rollout.items.push_back(chips);
    StatRow stats{{{"desired", std::to_string(desired)},
                   {"updated", std::to_string(statusCount(workload, "updatedReplicas"))},
                   {"ready", std::to_string(ready)},
                   {"available", std::to_string(statusCount(workload, "availableReplicas"))}}};
    if (const auto unavailable = workload.status ? workload.status->optionalInt64("unavailableReplicas") : std::nullopt;
        unavailable && *unavailable >= 1)
        stats.cells.push_back({"unavailable", std::to_string(*unavailable)});
    rollout.items.push_back(stats);
    rollout.items.push_back(KeyValueItem{"Strategy", strategyText(workload), true});
    addSelectorRow(rollout, workload);

    SectionModel model;
    model.blocks.push_back(rollout);
    model.blocks.push_back(
        actionsFor(input, {ActionsBlock::Control::scale, ActionsBlock::Control::rolloutRestart}, desired));
    if (auto card = podTemplateCard(workload.spec))
        model.blocks.push_back(*card);
    if (input.row.metadata && input.row.metadata->uid)
        model.blocks.push_back(RelatedObjectsBlock{"ReplicaSets", "replicasets.apps", input.row.namespaceName, std::nullopt,
                                                   std::nullopt, input.row.metadata->uid,
                                                   "No ReplicaSets owned by this Deployment."});
    if (auto pods = ownedPodsBlock(input.row.namespaceName, labelSelectorString(workload.selector)))
        model.blocks.push_back(*pods);
    return model;
}

SectionModel replicaSetSections(const SectionInput& input)
{
    const Workload workload = readWorkload(Fields(input.object, {}));
    const std::int64_t desired = desiredReplicas(workload);
    const std::int64_t ready = statusCount(workload, "readyReplicas");

    SectionCard replicas{"Replicas", {}};
    replicas.items.push_back(
        ChipRow{{readyChip(ready, desired, desired == 0 ? StatusSeverity::inactive : StatusSeverity::ok)}});
    replicas.items.push_back(StatRow{{{"desired", std::to_string(desired)},
                                      {"current", std::to_string(statusCount(workload, "replicas"))},
                                      {"ready", std::to_string(ready)},
                                      {"available", std::to_string(statusCount(workload, "availableReplicas"))}}});
    addSelectorRow(replicas, workload);

    SectionModel model;
    model.blocks.push_back(replicas);
    model.blocks.push_back(actionsFor(input, {ActionsBlock::Control::scale}, desired));
    addTemplateAndPods(model, input, workload);
    return model;
}

SectionModel statefulSetSections(const SectionInput& input)
{
    const Workload workload = readWorkload(Fields(input.object, {}));
    const std::int64_t desired = desiredReplicas(workload);
    const std::int64_t ready = statusCount(workload, "readyReplicas");

    SectionCard replicas{"Replicas", {}};
    ChipRow chips{{readyChip(ready, desired, StatusSeverity::ok)}};
    if (workload.status) {
        const auto current = workload.status->optionalString("currentRevision");
        const auto update = workload.status->optionalString("updateRevision");
        if (current && update && *current != *update)
            chips.chips.push_back({"Update rolling", StatusSeverity::progressing});
    }
    replicas.items.push_back(chips);
    replicas.items.push_back(StatRow{{{"desired", std::to_string(desired)},
                                      {"current", std::to_string(statusCount(workload, "currentReplicas"))},
                                      {"updated", std::to_string(statusCount(workload, "updatedReplicas"))},
                                      {"ready", std::to_string(ready)}}});
    if (const auto service = workload.spec ? workload.spec->optionalString("serviceName") : std::nullopt;
        service && !service->empty())
        replicas.items.push_back(LinkListItem{
            "Service", {{*service, {"services", input.row.namespaceName, std::nullopt, *service}, std::nullopt}}});
    replicas.items.push_back(KeyValueItem{"Update strategy", updateStrategyType(workload), true});
    replicas.items.push_back(KeyValueItem{
        "Pod management",
        workload.spec ? workload.spec->optionalString("podManagementPolicy").value_or("OrderedReady") : "OrderedReady", true});
    addSelectorRow(replicas, workload);

    SectionModel model;
    model.blocks.push_back(replicas);
    model.blocks.push_back(
        actionsFor(input, {ActionsBlock::Control::scale, ActionsBlock::Control::rolloutRestart}, desired));
    if (workload.spec) {
        SectionCard claims{"Volume claim templates", {}};
        for (const auto& claim : objectArray(*workload.spec, "volumeClaimTemplates")) {
            const auto metadata = decodeMetadata(claim);
            const auto spec = childFields(claim, "spec");
            std::string size = "\u2014";
            std::string storageClass = "default class";
            if (spec) {
                if (const auto resources = childFields(*spec, "resources")) {
                    const auto requests = resources->stringMap("requests");
                    if (const auto found = requests.find("storage"); found != requests.end())
                        size = found->second;
                }
                storageClass = spec->optionalString("storageClassName").value_or("default class");
            }
            claims.items.push_back(KeyValueItem{metadata.name.value_or("\u2014"), size + " \u00b7 " + storageClass, true});
        }
        if (!claims.items.empty())
            model.blocks.push_back(claims);
    }
    addTemplateAndPods(model, input, workload);
    return model;
}

SectionModel daemonSetSections(const SectionInput& input)
{
    const Workload workload = readWorkload(Fields(input.object, {}));
    const std::int64_t desired = statusCount(workload, "desiredNumberScheduled");
    const std::int64_t ready = statusCount(workload, "numberReady");

    SectionCard scheduling{"Scheduling", {}};
    ChipRow chips{{readyChip(ready, desired, StatusSeverity::ok)}};
    if (const auto misscheduled = statusCount(workload, "numberMisscheduled"); misscheduled >= 1)
        chips.chips.push_back({std::to_string(misscheduled) + " misscheduled", StatusSeverity::warning});
    scheduling.items.push_back(chips);
    scheduling.items.push_back(StatRow{{{"desired", std::to_string(desired)},
                                        {"scheduled", std::to_string(statusCount(workload, "currentNumberScheduled"))},
                                        {"updated", std::to_string(statusCount(workload, "updatedNumberScheduled"))},
                                        {"ready", std::to_string(ready)},
                                        {"available", std::to_string(statusCount(workload, "numberAvailable"))}}});
    scheduling.items.push_back(KeyValueItem{"Update strategy", updateStrategyType(workload), true});
    addSelectorRow(scheduling, workload);

    SectionModel model;
    model.blocks.push_back(scheduling);
    model.blocks.push_back(actionsFor(input, {ActionsBlock::Control::rolloutRestart}, 0));
    addTemplateAndPods(model, input, workload);
    return model;
}

void registerWorkloadSections()
{
    using Kind = RichDetailSectionModel::SectionKind;
    RichDetailSectionModel::registerBuilder(Kind::deployment, deploymentSections);
    RichDetailSectionModel::registerBuilder(Kind::replicaSet, replicaSetSections);
    RichDetailSectionModel::registerBuilder(Kind::statefulSet, statefulSetSections);
    RichDetailSectionModel::registerBuilder(Kind::daemonSet, daemonSetSections);
}

} // namespace dorvane::workloads
