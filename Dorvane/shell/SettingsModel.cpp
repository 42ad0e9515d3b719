#include "Dorvane/shell/SettingsModel.h"

#include "Platform/defaults/UserDefaults.h"

#include <algorithm>

namespace dorvane::shell {

std::string SettingsModel::defaultSafetyRaw() const
{
    return defaults_.textValue(defaultSafetyLevelKey, rawValue(SafetyLevel::guarded));
}

SafetyLevel SettingsModel::defaultSafetyChoice() const { return storedDefaultSafetyLevel(defaults_); }

void SettingsModel::setDefaultSafety(SafetyLevel level)
{
    defaults_.set(defaultSafetyLevelKey, boost::json::string(rawValue(level)));
}

std::string SettingsModel::safetyNote() const
{
    if (defaultSafetyChoice() == SafetyLevel::relaxed)
        return "Destructive actions confirm once; Alt-click bypasses the confirm.";
    return "Destructive actions confirm. Deleting a cluster-scoped or controller-owning object needs its name typed.";
}

double SettingsModel::stuckThreshold() const { return defaults_.doubleValue(stuckThresholdKey, defaultStuckThreshold); }

std::optional<std::size_t> SettingsModel::stuckOptionIndex() const
{
    const double stored = stuckThreshold();
    for (std::size_t i = 0; i < stuckOptions.size(); ++i) {
        if (stuckOptions[i].seconds == stored)
            return i;
    }
    return std::nullopt;
}

void SettingsModel::setStuckOption(std::size_t index)
{
    if (index >= stuckOptions.size())
        return;
    defaults_.set(stuckThresholdKey, boost::json::value(stuckOptions[index].seconds));
}

std::int64_t SettingsModel::warningDays() const { return defaults_.integerValue(certWarningDaysKey, defaultWarningDays); }

std::int64_t SettingsModel::criticalDays() const
{
    return defaults_.integerValue(certCriticalDaysKey, defaultCriticalDays);
}

SettingsModel::Range SettingsModel::warningRange() const
{
    const auto low = std::clamp(criticalDays(), minimumCriticalDays, maximumWarningDays);
    return {low, maximumWarningDays};
}

SettingsModel::Range SettingsModel::criticalRange() const
{
    const auto high = std::clamp(warningDays(), minimumCriticalDays, maximumWarningDays);
    return {minimumCriticalDays, high};
}

std::int64_t SettingsModel::shownWarningDays() const
{
    const auto range = warningRange();
    return std::clamp(warningDays(), range.minimum, range.maximum);
}

std::int64_t SettingsModel::shownCriticalDays() const
{
    const auto range = criticalRange();
    return std::clamp(criticalDays(), range.minimum, range.maximum);
}

void SettingsModel::setWarningDays(std::int64_t days)
{
    const auto range = warningRange();
    defaults_.set(certWarningDaysKey, boost::json::value(std::clamp(days, range.minimum, range.maximum)));
}

void SettingsModel::setCriticalDays(std::int64_t days)
{
    const auto range = criticalRange();
    defaults_.set(certCriticalDaysKey, boost::json::value(std::clamp(days, range.minimum, range.maximum)));
}

std::string SettingsModel::warningLabel(std::int64_t days) { return "Warning under " + std::to_string(days) + " days"; }

std::string SettingsModel::criticalLabel(std::int64_t days)
{
    return "Critical under " + std::to_string(days) + " days";
}

} // namespace dorvane::shell
