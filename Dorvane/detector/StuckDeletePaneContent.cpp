#include "Dorvane/detector/StuckDeletePaneContent.h"

#include "Dorvane/components/AgeFormat.h"
#include "Dorvane/components/JoinedText.h"

namespace dorvane::detector {

std::string counted(std::int64_t n, std::string_view word)
{
    return std::to_string(n) + " " + std::string(word) + (n == 1 ? "" : "s");
}

std::string StuckDeletePaneContent::thresholdLabel(double seconds)
{
    if (seconds == 0)
        return "any time";
    if (seconds == 60)
        return "1 minute";
    if (seconds == 900)
        return "15 minutes";
    if (seconds == 3600)
        return "1 hour";
    return "5 minutes";
}

std::string StuckDeletePaneContent::kindsText(std::int64_t scanned) { return counted(scanned, "kind"); }

std::optional<std::string> StuckDeletePaneContent::unlistableText(std::int64_t skipped)
{
    if (skipped < 1)
        return std::nullopt;
    return std::to_string(skipped) + " unlistable";
}

EmptyPaneText StuckDeletePaneContent::emptyState(bool hasScanned, double thresholdSeconds)
{
    if (!hasScanned)
        return {"Not scanned yet", "hourglass", "Scan the cluster for objects blocked mid-deletion by a finalizer."};
    return {"Nothing stuck", "checkmark.circle",
            "No object has been terminating longer than " + thresholdLabel(thresholdSeconds) +
                ". A stuck delete almost always means a finalizer is waiting on a controller that hasn't run."};
}

std::optional<std::string> StuckDeletePaneContent::ownerChip(const StuckObject& object)
{
    if (!object.hasMissingOwner())
        return std::nullopt;
    return "owner missing";
}

std::optional<std::string> StuckDeletePaneContent::finalizerChip(const StuckObject& object)
{
    if (object.finalizers.empty())
        return std::nullopt;
    return counted(static_cast<std::int64_t>(object.finalizers.size()), "finalizer");
}

std::string StuckDeletePaneContent::rowAccessibilityLabel(const StuckObject& object, kube::Timestamp now)
{
    std::vector<std::string> parts{object.kind.kind + " " + object.name};
    if (object.namespaceName)
        parts.push_back("in " + *object.namespaceName);
    parts.push_back("terminating " + components::formatAge(object.deletionTimestamp, now));
    parts.push_back(finalizerChip(object).value_or("no finalizers"));
    if (object.hasMissingOwner())
        parts.emplace_back("referenced owner missing; controller health unverified");
    return components::joined(parts, ", ");
}

} // namespace dorvane::detector
