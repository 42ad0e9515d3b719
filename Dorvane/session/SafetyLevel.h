// The per-context safety level: how much confirmation a destructive write asks for. The session
// stores it; the writes decide what it allows (writes/SafetyPolicy.h).
#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace dorvane {

class UserDefaults;

// In picker order. A new session starts guarded.
enum class SafetyLevel { guarded, relaxed };

inline constexpr std::array<SafetyLevel, 2> allSafetyLevels{SafetyLevel::guarded, SafetyLevel::relaxed};

/// The stored text: "guarded" or "relaxed".
std::string_view rawValue(SafetyLevel level);

/// The level whose stored text is exactly `raw` (case-sensitive); none for any other text.
std::optional<SafetyLevel> safetyLevelFromRaw(std::string_view raw);

/// The shown name: "Guarded" or "Relaxed".
std::string_view title(SafetyLevel level);

/// The user default holding the level of contexts that have none stored (set in the settings).
inline constexpr std::string_view defaultSafetyLevelKey = "dorvane.defaultSafetyLevel";

/// The level for a context without a stored one: relaxed only when `defaultSafetyLevelKey` holds
/// exactly "relaxed"; guarded for anything else or nothing.
SafetyLevel storedDefaultSafetyLevel(const UserDefaults& defaults);

} // namespace dorvane
