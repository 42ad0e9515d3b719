#include "Dorvane/detector/StuckObjectDetailContent.h"

#include "Dorvane/components/AgeFormat.h"

namespace dorvane::detector {

using components::SystemColor;
using Presence = StuckObject::OwnerPresence;

std::string StuckObjectDetailContent::bannerTitle(const StuckObject& object, kube::Timestamp now)
{
    return "Terminating for " + components::formatAge(object.deletionTimestamp, now);
}

std::string StuckObjectDetailContent::bannerDetail(const StuckObject& object)
{
    if (!object.finalizers.empty())
        return "Finalizers remain. Inspect their responsible controllers and cleanup requirements.";
    return "No metadata finalizers remain. Deletion may still be waiting on grace periods or other cleanup.";
}

OwnerRowContent StuckObjectDetailContent::ownerRow(const StuckObject::OwnerLink& owner)
{
    const std::string text = owner.kind + "/" + owner.name;
    const std::string spoken = owner.kind + " " + owner.name;
    switch (owner.presence) {
    case Presence::present:
        return {"arrow.up.forward.square", SystemColor::secondary, text, owner.kindID.has_value(),
                "Open " + spoken, std::nullopt, std::nullopt, "Owner " + spoken + ", exists"};
    case Presence::missing:
        return {"exclamationmark.triangle.fill", SystemColor::red, text, false, {}, "missing", std::nullopt,
                "Referenced owner " + spoken + ", missing; controller health unverified"};
    case Presence::unknown:
        break;
    }
    return {"questionmark.circle", SystemColor::gray, text, false, {}, std::nullopt, "unverified",
            "Owner " + spoken + ", could not verify"};
}

std::string StuckObjectDetailContent::eventReason(const kube::Event& event)
{
    return event.reason && !event.reason->empty() ? *event.reason : "\u2014";
}

std::optional<std::string> StuckObjectDetailContent::eventCount(const kube::Event& event)
{
    if (!event.count || *event.count <= 1)
        return std::nullopt;
    return "\u00d7" + std::to_string(*event.count);
}

std::string StuckObjectDetailContent::openHelp(const StuckObject& object)
{
    return "Leave the detector and select " + object.name + " in its " + object.kind.kind +
           " list \u2014 its full detail, YAML editor, and delete live there";
}

} // namespace dorvane::detector
