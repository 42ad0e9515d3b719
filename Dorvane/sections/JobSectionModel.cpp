#include "Dorvane/components/AgeFormat.h"
#include "Dorvane/sections/SectionBuilders.h"
#include "Dorvane/sections/SectionFields.h"
#include "Dorvane/sections/SelectorTexts.h"

namespace dorvane::sections {

namespace {

struct JobCondition {
    std::string type;
    std::string status;
};

bool holds(const std::vector<JobCondition>& conditions, std::string_view type)
{
    for (const auto& condition : conditions)
        if (condition.type == type && condition.status == "True")
            return true;
    return false;
}

} // namespace

SectionModel jobSections(const SectionInput& input)
{
    const Fields root(input.object, {});
    decodeMetadata(root);
    const auto spec = childFields(root, "spec");
    const auto status = childFields(root, "status");

    std::vector<JobCondition> conditions;
    if (status)
        for (const auto& entry : objectArray(*status, "conditions"))
            conditions.push_back({entry.requiredString("type"), entry.requiredString("status")});
    const auto active = status ? status->optionalInt64("active") : std::nullopt;

    // Complete is tried against the whole list first: a Job carrying both reads Complete.
    SectionChip state{"Active", StatusSeverity::progressing};
    if (holds(conditions, "Complete"))
        state = {"Complete", StatusSeverity::inactive};
    else if (holds(conditions, "Failed"))
        state = {"Failed", StatusSeverity::error};
    else if (!active || *active <= 0)
        state = {"Pending", StatusSeverity::progressing};

    SectionCard card{"Job", {}};
    ChipRow chips{{state}};
    if (spec && spec->optionalBool("suspend").value_or(false))
        chips.chips.push_back({"Suspended", StatusSeverity::warning});
    card.items.push_back(chips);

    const std::int64_t completions = spec ? spec->optionalInt64("completions").value_or(1) : 1;
    const std::int64_t succeeded = status ? status->optionalInt64("succeeded").value_or(0) : 0;
    const std::int64_t failed = status ? status->optionalInt64("failed").value_or(0) : 0;
    card.items.push_back(StatRow{{{"succeeded", std::to_string(succeeded) + "/" + std::to_string(completions)},
                                  {"active", std::to_string(active.value_or(0))},
                                  {"failed", std::to_string(failed)}}});
    if (spec)
        if (const auto parallelism = spec->optionalInt64("parallelism"); parallelism && *parallelism != 1)
            card.items.push_back(KeyValueItem{"Parallelism", std::to_string(*parallelism), true});
    card.items.push_back(
        KeyValueItem{"Backoff limit", std::to_string(spec ? spec->optionalInt64("backoffLimit").value_or(6) : 6), true});

    if (const auto start = status ? status->optionalDate("startTime") : std::nullopt) {
        const auto formatDate = input.formatDate ? input.formatDate : SectionInput::localDateText;
        card.items.push_back(
            KeyValueItem{"Started", formatDate(*start) + " (" + components::formatAge(*start, input.now) + " ago)", false});
        // Measured to now while there is no completion time (a failed Job never gets one), as the
        // table's Duration column is: one object reads the same in both.
        const std::optional<kube::Timestamp> end = status->optionalDate("completionTime");
        card.items.push_back(KeyValueItem{"Duration", components::formatAge(*start, end.value_or(input.now)), false});
    }

    SectionModel model;
    model.blocks.push_back(card);
    std::optional<LabelSelector> selector;
    if (spec)
        if (const auto* value = spec->find("selector"))
            selector = LabelSelector::fromJSON(*value, spec->pathOf("selector"));
    if (auto pods = ownedPodsBlock(input.row.namespaceName, labelSelectorString(selector)))
        model.blocks.push_back(*pods);
    return model;
}

} // namespace dorvane::sections
