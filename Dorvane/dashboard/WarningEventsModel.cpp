/*
 * Fetches a namespace's events other than normal ones and prepares them for a card. The list is
 * sorted newest first as it is decoded, and the closure that the fetch returns stores it, or
 * records the failure, and signals the change. Later steps rely on that order: the shown rows are
 * simply the front of the list. The remaining static functions turn single events into text and
 * cope with absent fields, since much of an event is optional.
 */
#include "Dorvane/dashboard/WarningEventsModel.h"

#include "Dorvane/components/AgeFormat.h"
#include "Dorvane/dashboard/DashboardTaskID.h"

#include <algorithm>
#include <cctype>

namespace dorvane::dashboard {

WarningEventsModel::WarningEventsModel(std::shared_ptr<ClusterSession> session, std::string namespaceName,
                                       DashboardPoll::SleepFunction sleep)
    : poll_(
          std::move(session), std::string(DashboardTaskPrefix::events), namespaceName,
          [this] {
              // Clearing the flag along with the events takes display() back to checking; the flag
              // alone would keep it at failed.
              events_.reset();
              lastFetchFailed_ = false;
              changed();
          },
          [this, namespaceName](client::DynamicClient client) { return fetch(std::move(client), namespaceName, anchor_.handle()); },
          std::move(sleep))
{
}

// The API server does the filtering, so normal events are not transferred. The selector excludes
// one type instead of naming "Warning", so an event of any other type also passes.
client::Query WarningEventsModel::query() { return {{"fieldSelector", "type!=Normal"}}; }

// Sorting belongs to decoding, so the closure that updates the model receives a finished list.
WarningEventsModel::Sorted WarningEventsModel::Sorted::fromJSON(const boost::json::value& value)
{
    auto list = NamespaceEventList::fromJSON(value);
    sortNewestFirst(list.items);
    return {std::move(list.items)};
}

boost::asio::awaitable<DashboardPoll::Apply> WarningEventsModel::fetch(client::DynamicClient client,
                                                                       std::string namespaceName,
                                                                       async::WeakOwner<WarningEventsModel> owner)
{
    auto sorted = co_await fetchNamespaced<Sorted>(std::move(client), std::move(namespaceName), "events", query());
    co_return [owner, sorted = std::move(sorted)] {
        // The fetch may outlive the model; without an owner to lock, the result is discarded.
        auto model = owner.lock();
        if (!model)
            return;
        // A failure replaces the earlier events with nothing, so the card does not present an old
        // list as current.
        model->lastFetchFailed_ = !sorted;
        model->events_ = sorted ? std::optional(sorted->events) : std::nullopt;
        model->changed();
    };
}

WarningEventsModel::Display WarningEventsModel::display() const
{
    if (!events_)
        return lastFetchFailed_ ? Display::failed : Display::checking;
    // An empty list means that the fetch succeeded and found nothing, unlike the absent list
    // handled above.
    return events_->empty() ? Display::empty : Display::rows;
}

std::string WarningEventsModel::displayText() const
{
    switch (display()) {
    case Display::checking:
        return "Checking events\u2026";
    case Display::failed:
        return "Couldn't list this namespace's events \u2014 the last fetch failed.";
    case Display::empty:
        return "No warnings.";
    case Display::rows:
        break;
    }
    return {};
}

std::string WarningEventsModel::title(const std::optional<std::vector<Event>>& events)
{
    if (!events || events->empty())
        return "Warnings";
    return "Warnings \u00b7 " + std::to_string(events->size());
}

std::vector<WarningEventsModel::Event> WarningEventsModel::shownEvents() const
{
    // No list and an empty list both give no rows here; display() is what tells them apart.
    if (!events_)
        return {};
    // The minimum keeps the end iterator inside the list when it holds fewer events than the card
    // shows.
    return {events_->begin(), events_->begin() + static_cast<std::ptrdiff_t>(std::min(shownRows, events_->size()))};
}

std::string WarningEventsModel::moreText(std::size_t eventCount)
{
    // The early return also protects the unsigned subtraction below, which would wrap for a
    // shorter list.
    if (eventCount <= shownRows)
        return {};
    return "and " + std::to_string(eventCount - shownRows) + " more";
}

// Takes the first time present, in a fixed order. The last occurrence comes first, so a repeated
// event ranks by its latest repeat; the creation time is used only when neither of the other two
// is set.
std::optional<kube::Timestamp> WarningEventsModel::eventTime(const Event& event)
{
    if (event.lastTimestamp)
        return event.lastTimestamp;
    if (event.eventTime)
        return event.eventTime;
    if (event.metadata)
        return event.metadata->creationTimestamp;
    return std::nullopt;
}

void WarningEventsModel::sortNewestFirst(std::vector<Event>& events)
{
    // Undated events are given the smallest timestamp and so go last. They compare equal to one
    // another, and the stable sort keeps them in list order.
    std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) {
        return eventTime(a).value_or(kube::Timestamp::min()) > eventTime(b).value_or(kube::Timestamp::min());
    });
}

std::string WarningEventsModel::reasonText(const Event& event) { return event.reason.value_or("Warning"); }

std::optional<std::string> WarningEventsModel::objectText(const Event& event)
{
    // The name is essential and the kind is not: "Pod" with "web-1" gives "pod/web-1", a missing
    // kind gives "web-1", and a missing name gives nothing even if the kind is known.
    if (!event.involvedObject || !event.involvedObject->name)
        return std::nullopt;
    if (!event.involvedObject->kind)
        return event.involvedObject->name;
    std::string kind = *event.involvedObject->kind;
    for (char& c : kind)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return kind + "/" + *event.involvedObject->name;
}

std::string WarningEventsModel::countText(const Event& event)
{
    // A count that is absent or below 2 adds nothing to the row; a count of 5 gives "×5".
    if (!event.count || *event.count < 2)
        return {};
    return "\u00d7" + std::to_string(*event.count);
}

// Parts are appended only when present, each bringing its own comma, so gaps leave no stray
// separators. Reason "BackOff", pod "web-1", a count of 5 and an age of "10m" read "BackOff,
// pod/web-1, 5 times, last 10m ago", followed by the message if there is one.
std::string WarningEventsModel::accessibilityLabel(const Event& event, kube::Timestamp now)
{
    std::string label = reasonText(event);
    if (const auto object = objectText(event))
        label += ", " + *object;
    if (event.count && *event.count > 1)
        label += ", " + std::to_string(*event.count) + " times";
    if (const auto time = eventTime(event))
        label += ", last " + components::formatAge(*time, now) + " ago";
    if (event.message)
        label += ", " + *event.message;
    return label;
}

} // namespace dorvane::dashboard
