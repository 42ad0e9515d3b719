#include "Dorvane/shell/PodSelectionStatus.h"

#include "Dorvane/components/FuzzyMatch.h"

namespace dorvane::shell {

namespace {

bool matches(const std::string& text, const std::string& filter)
{
    return components::fuzzyMatchScore(text, filter).has_value();
}

} // namespace

PodSelectionStatus podSelectionStatus(const PodSelectionFacts& facts)
{
    if (!facts.selection)
        return PodSelectionStatus::none;
    const auto& pod = *facts.selection;
    const std::string namespaceName = pod.namespaceName.value_or("");
    const bool allNamespaces = facts.scope && !facts.scope->isNamed();
    if (facts.scope && facts.scope->isNamed() && facts.scope->name() != namespaceName)
        return PodSelectionStatus::otherNamespace;
    if (facts.listed) {
        if (facts.filter.empty() || matches(pod.name, facts.filter))
            return PodSelectionStatus::visible;
        // Across namespaces the filter also finds pods by their namespace.
        if (allNamespaces && matches(namespaceName, facts.filter))
            return PodSelectionStatus::visible;
        return PodSelectionStatus::hiddenByFilter;
    }
    return facts.listLive ? PodSelectionStatus::notInResults : PodSelectionStatus::waiting;
}

std::optional<PodSelectionBanner> podSelectionBanner(PodSelectionStatus status)
{
    switch (status) {
    case PodSelectionStatus::none:
    case PodSelectionStatus::visible:
        return std::nullopt;
    case PodSelectionStatus::waiting:
        return PodSelectionBanner{"Waiting for the selected Pod in the current results.", std::nullopt, {}};
    case PodSelectionStatus::otherNamespace:
        return PodSelectionBanner{"The selected Pod is in another namespace. Switch scope to see it.",
                                  PodSelectionBanner::Action::showSelectedNamespace, "Show selected namespace"};
    case PodSelectionStatus::hiddenByFilter:
        return PodSelectionBanner{"The selected Pod is hidden by the text filter. Clear the filter to see it.",
                                  PodSelectionBanner::Action::clearFilter, "Clear filter"};
    case PodSelectionStatus::notInResults:
        return PodSelectionBanner{"The selected Pod is not in the current results. Active selectors may exclude it, "
                                  "or it may no longer exist.",
                                  std::nullopt,
                                  {}};
    }
    return std::nullopt;
}

} // namespace dorvane::shell
