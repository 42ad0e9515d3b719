/*
 * Lists the Events about one object and orders them newest first. Path and query are built
 * separately and shared by both loaders. loadEvents also filters by UID and turns errors into
 * text, while podEventsFetch leaves both to its caller.
 */
#include "Dorvane/details/EventsLoad.h"

#include "Dorvane/client/ApiPath.h"
#include "Dorvane/client/ExceptionText.h"
#include "Dorvane/client/FieldSelector.h"
#include "Dorvane/details/EventOrder.h"

#include <algorithm>

namespace dorvane::details {

std::string eventsPath(const std::optional<std::string>& namespaceName)
{
    client::ApiPath path("/api/v1");
    if (namespaceName)
        path.segment("namespaces").segment(*namespaceName);
    return path.segment("events").text();
}

client::Query eventsQuery(const std::string& name, const std::string& kind)
{
    client::FieldSelector selector;
    selector.equals("involvedObject.name", name).equals("involvedObject.kind", kind);
    return {{"fieldSelector", selector.text()}};
}

std::vector<kube::Event> eventsAbout(std::vector<kube::Event> events, const std::optional<std::string>& uid)
{
    if (!uid)
        return events;
    // Compares the UID exactly, so an Event that carries none is dropped as well once a UID is
    // given.
    std::erase_if(events, [&](const kube::Event& event) { return event.involvedObject.uid != uid; });
    return events;
}

// The parameters are taken by value because the coroutine can suspend: references to a caller's
// temporaries could dangle by the time it resumes.
boost::asio::awaitable<std::variant<std::vector<kube::Event>, std::string>> loadEvents(
    std::optional<KubeClient> client, std::optional<std::string> namespaceName, std::string name, std::string kind,
    std::optional<std::string> uid)
{
    if (!client)
        co_return std::string(notConnectedEventsText);
    try {
        auto list = co_await client->getDecoded<kube::EventList>(eventsPath(namespaceName), eventsQuery(name, kind));
        // Sorting before filtering is fine: erase_if keeps the order of what remains.
        sortEventsNewestFirst(list.items);
        co_return eventsAbout(std::move(list.items), uid);
    } catch (...) {
        co_return client::exceptionText(std::current_exception());
    }
}

boost::asio::awaitable<std::vector<kube::Event>> podEventsFetch(std::string name, std::string namespaceName,
                                                                KubeClient client)
{
    auto list = co_await client.getDecoded<kube::EventList>(eventsPath(namespaceName), eventsQuery(name, "Pod"));
    sortEventsNewestFirst(list.items);
    // The explicit move is needed because items is a member of the local list, which a plain
    // co_return would copy.
    co_return std::move(list.items);
}

} // namespace dorvane::details
