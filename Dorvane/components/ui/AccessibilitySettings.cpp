#include "Dorvane/components/ui/AccessibilitySettings.h"

namespace dorvane::components::ui {

AccessibilitySettings& AccessibilitySettings::shared()
{
    static AccessibilitySettings settings;
    return settings;
}

void AccessibilitySettings::setReduceMotion(bool reduceMotion)
{
    if (reduceMotion_ == reduceMotion)
        return;
    reduceMotion_ = reduceMotion;
    Q_EMIT reduceMotionChanged(reduceMotion);
}

void AccessibilitySettings::setIncreasedContrast(bool increasedContrast)
{
    if (increasedContrast_ == increasedContrast)
        return;
    increasedContrast_ = increasedContrast;
    Q_EMIT increasedContrastChanged(increasedContrast);
}

} // namespace dorvane::components::ui
