/*
 * Reduces an Event's three optional time stamps to one and builds the comparators on it. Both are
 * strict, as the standard sorts require.
 */
#include "Dorvane/details/EventOrder.h"

#include <algorithm>

namespace dorvane::details {

std::optional<kube::Timestamp> eventTime(const kube::Event& event)
{
    if (event.lastTimestamp)
        return event.lastTimestamp;
    if (event.eventTime)
        return event.eventTime;
    return event.firstTimestamp;
}

bool eventDateOrder(const kube::Event& a, const kube::Event& b)
{
    // std::optional orders an absent time before every present one: the distant past.
    return eventTime(a) > eventTime(b);
}

void sortEventsNewestFirst(std::vector<kube::Event>& events)
{
    // Stability keeps ties in their incoming order, since the comparator is false both ways for
    // equal times.
    std::stable_sort(events.begin(), events.end(), eventDateOrder);
}

bool isWarningEvent(const kube::Event& event) { return event.type == "Warning"; }

bool eventSortsFirst(const kube::Event& a, const kube::Event& b)
{
    const bool aWarns = isWarningEvent(a);
    // Differing warning flags decide at once; time matters only within the same group.
    if (aWarns != isWarningEvent(b))
        return aWarns;
    return eventDateOrder(a, b);
}

} // namespace dorvane::details
