// The engine configuration for an appearance's font settings.
#pragma once

#include "Sorinex/SorinexTerminalAppearance.h"
#include "Sorinex/engine/EngineConfig.h"

#include <memory>

namespace sorinex {

// A clone of `base` with the appearance's font size (clamped to 1...255) and family. None without
// a base, or when the engine refuses the family; a clone without a family is not finalised.
std::unique_ptr<engine::EngineConfig> makeAppearanceConfig(
    const engine::EngineConfig* base, const SorinexTerminalAppearance& appearance);

} // namespace sorinex
