/*
 * Maps a safety level and an optional context name to the texts of the level menu. The level
 * functions test only for guarded, so any further enum value would be presented as relaxed until
 * it gets a branch of its own.
 */
#include "Dorvane/tables/SafetyLevelPresentation.h"

namespace dorvane::tables::SafetyLevelPresentation {

// Like symbol and explanation, returns a view of a string literal, which stays valid for the whole
// run.
std::string_view title(SafetyLevel level)
{
    return level == SafetyLevel::guarded ? "Guarded" : "Relaxed";
}

std::string_view symbol(SafetyLevel level)
{
    return level == SafetyLevel::guarded ? "lock.shield" : "lock.open";
}

std::string_view explanation(SafetyLevel level)
{
    if (level == SafetyLevel::guarded)
        return "Destructive actions confirm. Deleting a cluster-scoped or controller-owning object needs its name typed.";
    // The bypass modifier is Alt here: the desktop has no Option key.
    return "Destructive actions confirm once; Alt-click bypasses the confirm.";
}

std::string tooltip(const std::optional<std::string>& context)
{
    return "Safety level for " + context.value_or("this context") +
           ". Guarded needs a typed name to delete cluster-scoped or controller-owning objects.";
}

std::optional<std::string> sectionHeader(const std::optional<std::string>& context)
{
    if (!context)
        return std::nullopt;
    return "Context " + *context;
}

} // namespace dorvane::tables::SafetyLevelPresentation
