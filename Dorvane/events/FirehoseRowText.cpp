#include "Dorvane/events/FirehoseRowText.h"

#include "Dorvane/components/AgeFormat.h"
#include "Dorvane/components/JoinedText.h"

#include <vector>

namespace dorvane::events {

std::string_view FirehoseRowText::symbolName(const FirehoseEvent& event)
{
    return event.isWarning() ? "exclamationmark.triangle.fill" : "checkmark.circle";
}

components::SystemColor FirehoseRowText::symbolColor(const FirehoseEvent& event)
{
    return event.isWarning() ? components::SystemColor::orange : components::SystemColor::gray;
}

std::string FirehoseRowText::reasonText(const FirehoseEvent& event) { return event.reason.value_or("\u2014"); }

std::string FirehoseRowText::countText(const FirehoseEvent& event)
{
    if (!event.count || *event.count < 2)
        return {};
    return "\u00d7" + std::to_string(*event.count);
}

std::string FirehoseRowText::messageText(const FirehoseEvent& event) { return event.message.value_or(""); }

std::string FirehoseRowText::accessibilityText(const FirehoseEvent& event, kube::Timestamp now)
{
    std::vector<std::string> parts{event.isWarning() ? "Warning" : "Event"};
    if (event.reason)
        parts.push_back(*event.reason);
    parts.push_back("on " + event.objectLabel());
    if (const auto ns = event.eventNamespace())
        parts.push_back("in " + *ns);
    if (event.count && *event.count > 1)
        parts.push_back(std::to_string(*event.count) + " occurrences");
    parts.push_back("last " + components::formatAge(event.effectiveTime(), now) + " ago");
    if (event.message && !event.message->empty())
        parts.push_back(*event.message);
    return components::joined(parts, ", ");
}

} // namespace dorvane::events
