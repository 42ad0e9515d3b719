// The application-wide preferences the settings window edits, over the user defaults.
#pragma once

#include "Dorvane/session/SafetyLevel.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace dorvane {
class UserDefaults;
}

namespace dorvane::shell {

class SettingsModel {
public:
    static constexpr std::string_view stuckThresholdKey = "dorvane.stuckDeleteThresholdSeconds";
    static constexpr std::string_view certCriticalDaysKey = "dorvane.certCriticalDays";
    static constexpr std::string_view certWarningDaysKey = "dorvane.certWarningDays";
    static constexpr double defaultStuckThreshold = 300;
    static constexpr std::int64_t defaultCriticalDays = 7;
    static constexpr std::int64_t defaultWarningDays = 28;
    static constexpr std::int64_t maximumWarningDays = 365;
    static constexpr std::int64_t minimumCriticalDays = 1;

    struct StuckOption {
        std::string_view label;
        double seconds;
    };
    static constexpr std::array<StuckOption, 5> stuckOptions{{
        {"any time", 0}, {"1 minute", 60}, {"5 minutes", 300}, {"15 minutes", 900}, {"1 hour", 3600}}};

    struct Range {
        std::int64_t minimum;
        std::int64_t maximum;
        bool operator==(const Range&) const = default;
    };

    explicit SettingsModel(UserDefaults& defaults) : defaults_(defaults) {}

    /// The stored text of the default level as it is, "guarded" when absent.
    std::string defaultSafetyRaw() const;
    /// The option shown chosen: relaxed only for exactly "relaxed".
    SafetyLevel defaultSafetyChoice() const;
    void setDefaultSafety(SafetyLevel level);
    std::string safetyNote() const;

    /// The stored threshold in seconds (300 when absent or not a number); may match no option.
    double stuckThreshold() const;
    /// The option matching the stored threshold; none for a value written elsewhere (it stays).
    std::optional<std::size_t> stuckOptionIndex() const;
    /// Stored as a real number of seconds.
    void setStuckOption(std::size_t index);

    std::int64_t warningDays() const;
    std::int64_t criticalDays() const;
    /// From the critical days up to 365; the two bound each other. Stored values out of range
    /// (an outside edit) narrow nothing beyond the fixed ends, and the range is never empty.
    Range warningRange() const;
    Range criticalRange() const;
    /// The value a stepper shows: the stored one, clamped into its range.
    std::int64_t shownWarningDays() const;
    std::int64_t shownCriticalDays() const;
    /// Store the value clamped into the current range.
    void setWarningDays(std::int64_t days);
    void setCriticalDays(std::int64_t days);

    static std::string warningLabel(std::int64_t days);
    static std::string criticalLabel(std::int64_t days);

private:
    UserDefaults& defaults_;
};

} // namespace dorvane::shell
