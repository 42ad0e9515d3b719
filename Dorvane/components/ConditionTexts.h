// What assistive technology reads for a condition and for a condition's transition.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace dorvane::components {

// "<type> is <status>", then the reason when present (even empty) and the message when not empty,
// joined with ", ".
std::string conditionAccessibilityLabel(std::string_view type, std::string_view status,
                                        const std::optional<std::string>& reason,
                                        const std::optional<std::string>& message);

// "<type> became <status>", then ", <reason>" when the reason is not empty. The message is not read.
std::string conditionTransitionAccessibilityLabel(std::string_view type, std::string_view status,
                                                  const std::optional<std::string>& reason);

} // namespace dorvane::components
