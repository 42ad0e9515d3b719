#include "Dorvane/components/AgeFormat.h"
#include "Dorvane/sections/SectionBuilders.h"
#include "Dorvane/sections/SectionFields.h"

namespace dorvane::sections {

SectionModel cronJobSections(const SectionInput& input)
{
    const Fields root(input.object, {});
    decodeMetadata(root);
    const auto spec = childFields(root, "spec");
    const auto status = childFields(root, "status");

    const bool suspended = spec && spec->optionalBool("suspend").value_or(false);
    const std::vector<Fields> active = status ? objectArray(*status, "active") : std::vector<Fields>{};

    SectionCard schedule{"Schedule", {}};
    ChipRow chips;
    chips.chips.push_back(suspended ? SectionChip{"Suspended", StatusSeverity::warning}
                                    : SectionChip{"Scheduled", StatusSeverity::ok});
    if (!active.empty())
        chips.chips.push_back({std::to_string(active.size()) + " running", StatusSeverity::progressing});
    schedule.items.push_back(chips);

    std::string scheduleText = "\u2014";
    std::string concurrency = "Allow";
    if (spec) {
        scheduleText = spec->requiredString("schedule");
        if (const auto zone = spec->optionalString("timeZone"))
            scheduleText += " (" + *zone + ")";
        concurrency = spec->optionalString("concurrencyPolicy").value_or("Allow");
    }
    schedule.items.push_back(KeyValueItem{"Schedule", scheduleText, true});
    schedule.items.push_back(KeyValueItem{"Concurrency", concurrency, true});
    if (status) {
        if (const auto last = status->optionalDate("lastScheduleTime"))
            schedule.items.push_back(KeyValueItem{"Last scheduled", components::formatAge(*last, input.now) + " ago", false});
        if (const auto last = status->optionalDate("lastSuccessfulTime"))
            schedule.items.push_back(KeyValueItem{"Last successful", components::formatAge(*last, input.now) + " ago", false});
    }
    if (!active.empty()) {
        LinkListItem jobs{"Active jobs", {}};
        for (const auto& entry : active) {
            const auto name = entry.optionalString("name");
            const auto namespaceName = entry.optionalString("namespace");
            const auto uid = entry.optionalString("uid");
            if (!name)
                continue;
            jobs.links.push_back({*name, {"jobs.batch", namespaceName ? namespaceName : input.row.namespaceName, uid, name}, {}});
        }
        schedule.items.push_back(jobs);
    }

    SectionModel model;
    model.blocks.push_back(schedule);
    ActionsBlock actions;
    actions.controls = {ActionsBlock::Control::cronJob};
    actions.namespaceName = input.row.namespaceName;
    actions.name = input.row.name;
    actions.suspended = suspended;
    model.blocks.push_back(actions);
    // Without the CronJob's UID the Jobs would be the namespace's, unfiltered: the card is left out.
    if (input.row.metadata && input.row.metadata->uid)
        model.blocks.push_back(RelatedObjectsBlock{"Jobs", "jobs.batch", input.row.namespaceName, std::nullopt, std::nullopt,
                                                   input.row.metadata->uid, "No jobs retained (history limits may be 0)."});
    return model;
}

} // namespace dorvane::sections
