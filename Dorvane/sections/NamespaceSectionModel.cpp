#include "Dorvane/sections/SectionBuilders.h"
#include "Dorvane/sections/SectionFields.h"

namespace dorvane::sections {

SectionModel namespaceSections(const SectionInput& input)
{
    const Fields root(input.object, {});
    decodeMetadata(root);
    const auto status = childFields(root, "status");
    const auto phase = status ? status->optionalString("phase") : std::nullopt;

    StatusSeverity severity = StatusSeverity::unknown;
    if (phase == "Active")
        severity = StatusSeverity::ok;
    else if (phase == "Terminating")
        severity = StatusSeverity::terminating;

    SectionModel model;
    model.blocks.push_back(SectionCard{"Status", {ChipRow{{{phase.value_or("Unknown"), severity}}}}});
    model.blocks.push_back(NamespaceDashboardBlock{input.row.name});
    model.blocks.push_back(QuotasBlock{input.row.name, input.refreshKey});
    return model;
}

} // namespace dorvane::sections
