#include "Dorvane/workloads/WorkloadSectionBuilders.h"

namespace dorvane::workloads {

using namespace sections;

std::optional<SectionCard> podTemplateCard(const std::optional<Fields>& workloadSpec)
{
    if (!workloadSpec)
        return std::nullopt;
    const auto podTemplate = childFields(*workloadSpec, "template");
    if (!podTemplate)
        return std::nullopt;
    const auto spec = childFields(*podTemplate, "spec");
    if (!spec)
        return std::nullopt;

    SectionCard card{"Pod template", {}};
    for (const auto& container : objectArray(*spec, "initContainers"))
        card.items.push_back(KeyValueItem{container.requiredString("name") + " (init)",
                                          container.optionalString("image").value_or("\u2014"), true});
    for (const auto& container : objectArray(*spec, "containers"))
        card.items.push_back(
            KeyValueItem{container.requiredString("name"), container.optionalString("image").value_or("\u2014"), true});
    if (const auto account = spec->optionalString("serviceAccountName"); account && !account->empty())
        card.items.push_back(KeyValueItem{"Service account", *account, true});
    if (const auto selector = spec->stringMap("nodeSelector"); !selector.empty())
        card.items.push_back(KeyValueItem{"Node selector", pairsText(selector, ", "), true});
    return card;
}

} // namespace dorvane::workloads
