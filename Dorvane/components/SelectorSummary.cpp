#include "Dorvane/components/SelectorSummary.h"

namespace dorvane::components {

bool SelectorSummary::active() const
{
    return (labelSelector && !labelSelector->empty()) || (fieldSelector && !fieldSelector->empty());
}

std::string SelectorSummary::symbolName() const
{
    return active() ? "line.3.horizontal.decrease.circle.fill" : "line.3.horizontal.decrease.circle";
}

std::string SelectorSummary::helpText() const
{
    if (!active())
        return "Label / field selectors";
    std::string parts;
    if (labelSelector)
        parts = "-l " + *labelSelector;
    if (fieldSelector) {
        if (!parts.empty())
            parts += "  ";
        parts += "--field-selector " + *fieldSelector;
    }
    return "Active: " + parts;
}

bool SelectorSummary::canClear(std::string_view labelText, std::string_view fieldText, bool sessionHasSelectors)
{
    return !labelText.empty() || !fieldText.empty() || sessionHasSelectors;
}

} // namespace dorvane::components
