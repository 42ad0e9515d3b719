#include "Sorinex/SorinexFontConfig.h"

namespace sorinex {

std::unique_ptr<engine::EngineConfig> makeAppearanceConfig(
    const engine::EngineConfig* base, const SorinexTerminalAppearance& appearance)
{
    if (!base)
        return nullptr;
    auto config = base->clone();
    if (!config)
        return nullptr;
    if (appearance.fontSize)
        config->setFontSize(*appearance.fontSize);
    if (appearance.fontFamily) {
        const auto& name = appearance.fontFamily->name;
        auto first = name.find_first_not_of(" \t\n\r\v\f");
        if (first != std::string::npos) {
            auto last = name.find_last_not_of(" \t\n\r\v\f");
            if (!config->setFontFamily(std::string_view(name).substr(first, last - first + 1)))
                return nullptr;
            config->finalize();
        }
    }
    return config;
}

} // namespace sorinex
