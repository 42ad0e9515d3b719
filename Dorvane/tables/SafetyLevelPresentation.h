// How the toolbar's safety level menu presents a context's level: its title, symbol and explanation,
// the button's tooltip and the menu's section header.
#pragma once

#include "Dorvane/session/SafetyLevel.h"

#include <optional>
#include <string>
#include <string_view>

namespace dorvane::tables::SafetyLevelPresentation {

std::string_view title(SafetyLevel level);
std::string_view symbol(SafetyLevel level);
std::string_view explanation(SafetyLevel level);
// Names the context, or "this context" while the session has none.
std::string tooltip(const std::optional<std::string>& context);
// "Context <name>"; none without a context (the picker then stands alone).
std::optional<std::string> sectionHeader(const std::optional<std::string>& context);

} // namespace dorvane::tables::SafetyLevelPresentation
