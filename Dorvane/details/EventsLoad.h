// The Events about one object: listed by the object's name and kind through the typed client,
// newest first, then kept only when they name the object's UID.
#pragma once

#include "Dorvane/client/DynamicClient.h"
#include "Dorvane/session/KubeClient.h"
#include "Platform/kube/models/Event.h"

#include <boost/asio/awaitable.hpp>

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace dorvane::details {

inline constexpr const char* notConnectedEventsText = "Not connected";

/// "/api/v1/namespaces/<ns>/events", or "/api/v1/events" across all namespaces without one.
std::string eventsPath(const std::optional<std::string>& namespaceName);
/// The one list option: involvedObject.name and involvedObject.kind, their values escaped.
client::Query eventsQuery(const std::string& name, const std::string& kind);

/// Only the Events whose involvedObject carries `uid`; all of them when there is no UID.
std::vector<kube::Event> eventsAbout(std::vector<kube::Event> events, const std::optional<std::string>& uid);

/// The newest-first Events of an object in `namespaceName` (all namespaces when none), kept for
/// `uid`. Never throws except for cancellation: a failure is the error's description.
boost::asio::awaitable<std::variant<std::vector<kube::Event>, std::string>> loadEvents(
    std::optional<KubeClient> client, std::optional<std::string> namespaceName, std::string name, std::string kind,
    std::optional<std::string> uid);

/// A pod's Events by name and kind, newest first; throws what the list throws. The caller keeps
/// those of the pod's UID: an earlier pod of the same name has its own.
boost::asio::awaitable<std::vector<kube::Event>> podEventsFetch(std::string name, std::string namespaceName,
                                                                KubeClient client);

} // namespace dorvane::details
