#include "Dorvane/writes/SafetyPolicy.h"

namespace dorvane {

bool allowsOptionClickShortcut(SafetyLevel level, bool optionModifierHeld)
{
    return level == SafetyLevel::relaxed && optionModifierHeld;
}

} // namespace dorvane
