// The warning events card of a namespace: its events that are not "Normal", newest first, fetched
// every 15 s; six are shown and the rest counted.
#pragma once

#include "Dorvane/dashboard/DashboardPoll.h"
#include "Dorvane/dashboard/NamespaceEventList.h"
#include "Platform/async/Signal.h"
#include "Platform/async/WeakOwner.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace dorvane::dashboard {

/// Main thread only.
class WarningEventsModel {
public:
    using Event = NamespaceEventList::Item;

    static constexpr std::size_t shownRows = 6;

    enum class Display { checking, failed, empty, rows };

    WarningEventsModel(std::shared_ptr<ClusterSession> session, std::string namespaceName,
                       DashboardPoll::SleepFunction sleep = {});

    const std::optional<std::vector<Event>>& events() const { return events_; }
    bool lastFetchFailed() const { return lastFetchFailed_; }
    const std::optional<std::string>& taskKey() const { return poll_.taskKey(); }
    /// Off screen the card polls nothing.
    void setActive(bool active) { poll_.setActive(active); }

    Display display() const;
    /// The placeholder of every display but the rows.
    std::string displayText() const;
    /// The first six events.
    std::vector<Event> shownEvents() const;

    /// "Warnings", or "Warnings · <n>" counting every listed event.
    static std::string title(const std::optional<std::vector<Event>>& events);
    /// "and <n> more" from the seventh event on; empty before.
    static std::string moreText(std::size_t eventCount);

    /// The one query of the request.
    static client::Query query();
    /// Newest first by eventTime(); equal times keep the server's order, undated events go last.
    static void sortNewestFirst(std::vector<Event>& events);
    /// lastTimestamp, else eventTime, else the creation time.
    static std::optional<kube::Timestamp> eventTime(const Event& event);
    /// The reason, or "Warning".
    static std::string reasonText(const Event& event);
    /// "<kind in lower case>/<name>", the name alone without a kind; none without a name.
    static std::optional<std::string> objectText(const Event& event);
    /// "×<count>" for a count of 2 or more; empty otherwise.
    static std::string countText(const Event& event);
    /// "BackOff, pod/web-1, 5 times, last 3m ago, Back-off restarting failed container".
    static std::string accessibilityLabel(const Event& event, kube::Timestamp now);

    async::Signal<void()> changed;

private:
    // An event list in display order, sorted where it is decoded.
    struct Sorted {
        std::vector<Event> events;
        static Sorted fromJSON(const boost::json::value& value);
    };

    static boost::asio::awaitable<DashboardPoll::Apply> fetch(client::DynamicClient client, std::string namespaceName,
                                                              async::WeakOwner<WarningEventsModel> owner);

    std::optional<std::vector<Event>> events_;
    bool lastFetchFailed_ = false;
    async::OwnerAnchor<WarningEventsModel> anchor_{*this};
    DashboardPoll poll_; // last: starts once the state above exists, cancelled first
};

} // namespace dorvane::dashboard
