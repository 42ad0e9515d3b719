#include "Dorvane/components/ConditionTexts.h"

namespace dorvane::components {

std::string conditionAccessibilityLabel(std::string_view type, std::string_view status,
                                        const std::optional<std::string>& reason,
                                        const std::optional<std::string>& message)
{
    std::string label = std::string(type) + " is " + std::string(status);
    if (reason)
        label += ", " + *reason;
    if (message && !message->empty())
        label += ", " + *message;
    return label;
}

std::string conditionTransitionAccessibilityLabel(std::string_view type, std::string_view status,
                                                  const std::optional<std::string>& reason)
{
    std::string label = std::string(type) + " became " + std::string(status);
    if (reason && !reason->empty())
        label += ", " + *reason;
    return label;
}

} // namespace dorvane::components
