/*
 * Maps safety levels to their stored and shown texts and back, and picks the fallback level;
 * parsing compares against rawValue, so both directions share one spelling.
 */
#include "Dorvane/session/SafetyLevel.h"

#include "Platform/defaults/UserDefaults.h"

namespace dorvane {

std::string_view rawValue(SafetyLevel level)
{
    // A level added to the enum needs its own branch, or it would be stored as "guarded".
    return level == SafetyLevel::relaxed ? "relaxed" : "guarded";
}

std::optional<SafetyLevel> safetyLevelFromRaw(std::string_view raw)
{
    for (SafetyLevel level : allSafetyLevels) {
        if (rawValue(level) == raw)
            return level;
    }
    return std::nullopt;
}

std::string_view title(SafetyLevel level)
{
    return level == SafetyLevel::relaxed ? "Relaxed" : "Guarded";
}

SafetyLevel storedDefaultSafetyLevel(const UserDefaults& defaults)
{
    return defaults.textValue(defaultSafetyLevelKey) == "relaxed" ? SafetyLevel::relaxed : SafetyLevel::guarded;
}

} // namespace dorvane
