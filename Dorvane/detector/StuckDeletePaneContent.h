// Every text of the stuck-deletion pane and its rows: the threshold menu, the scan summary, the
// empty states and a row's chips and spoken label.
#pragma once

#include "Dorvane/detector/StuckObject.h"
#include "Platform/kube/Iso8601.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dorvane::detector {

struct ThresholdChoice {
    std::string_view label;
    double seconds;
};

inline constexpr std::array<ThresholdChoice, 5> thresholdChoices{{
    {"any", 0}, {"1 min", 60}, {"5 min", 300}, {"15 min", 900}, {"1 hour", 3600}}};

struct EmptyPaneText {
    std::string title;
    std::string symbol;
    std::string description;
};

struct StuckDeletePaneContent {
    static constexpr std::string_view sweepingText = "Sweeping every kind for terminating objects\u2026";

    /// "any time", "1 minute", "15 minutes", "1 hour"; any other value reads "5 minutes".
    static std::string thresholdLabel(double seconds);
    /// "<n> kind(s)"; "<m> unlistable" only when m is at least 1.
    static std::string kindsText(std::int64_t scanned);
    static std::optional<std::string> unlistableText(std::int64_t skipped);
    static EmptyPaneText emptyState(bool hasScanned, double thresholdSeconds);

    /// "owner missing" when an owner is missing.
    static std::optional<std::string> ownerChip(const StuckObject& object);
    /// "<n> finalizer(s)" when there are finalizers.
    static std::optional<std::string> finalizerChip(const StuckObject& object);
    static std::string rowAccessibilityLabel(const StuckObject& object, kube::Timestamp now);
};

/// "<n> <word>", with an "s" unless n is 1.
std::string counted(std::int64_t n, std::string_view word);

} // namespace dorvane::detector
