// The key of a namespace dashboard card's polling task: the card's prefix, the namespace, "|", and
// the connection the card polls through. A new namespace, a new client or a reset of the session's
// subscriptions (a rebind) gives a new key, and with it a new task.
#pragma once

#include <string>
#include <string_view>

namespace dorvane {
class ClusterSession;
}

namespace dorvane::dashboard {

struct DashboardTaskPrefix {
    static constexpr std::string_view pods = "nspods|";
    static constexpr std::string_view topConsumers = "nstop|";
    static constexpr std::string_view events = "nsevents|";
    static constexpr std::string_view restarts = "nsrestarts|";
};

/// `prefix` + `namespaceName` + "|" + the client's identity and the session's subscription
/// generation ("<client>#<generation>"), or "-" while the session has no client.
std::string dashboardTaskID(std::string_view prefix, std::string_view namespaceName, const ClusterSession& session);

} // namespace dorvane::dashboard
