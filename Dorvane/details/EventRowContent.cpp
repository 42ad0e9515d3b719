/*
 * Derives an Event row's visible parts and its spoken label from the same two facts, whether it
 * warns and whether it repeats, so that both agree.
 */
#include "Dorvane/details/EventRowContent.h"

#include "Dorvane/details/EventOrder.h"

namespace dorvane::details {

EventRowContent EventRowContent::of(const kube::Event& event)
{
    EventRowContent content;
    const bool warning = isWarningEvent(event);
    content.symbolName = warning ? "exclamationmark.triangle.fill" : "info.circle";
    content.symbolColor = warning ? components::SystemColor::orange : components::SystemColor::secondary;
    content.reason = event.reason.value_or("\u2014");
    // An absent count and a count of 1 are both treated as a single occurrence; 3 gives "×3" and
    // ", 3 times".
    const bool repeated = event.count && *event.count > 1;
    if (repeated)
        content.count = "\u00d7" + std::to_string(*event.count);
    content.since = eventTime(event);
    content.message = event.message;

    content.accessibilityLabel = event.reason.value_or("Event");
    content.accessibilityLabel += warning ? ", warning" : ", info";
    if (repeated)
        content.accessibilityLabel += ", " + std::to_string(*event.count) + " times";
    // An empty message is left out, or the label would end in a dangling comma.
    if (event.message && !event.message->empty())
        content.accessibilityLabel += ", " + *event.message;
    return content;
}

} // namespace dorvane::details
