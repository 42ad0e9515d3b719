// What the safety level of a context allows a write to skip.
#pragma once

#include "Dorvane/session/SafetyLevel.h"

namespace dorvane {

/// Whether a click with the Option-click modifier held may skip its confirmation: only when relaxed.
/// The view reads the modifier at the moment of the click and passes it here.
bool allowsOptionClickShortcut(SafetyLevel level, bool optionModifierHeld);

} // namespace dorvane
