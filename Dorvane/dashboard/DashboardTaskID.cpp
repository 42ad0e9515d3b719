#include "Dorvane/dashboard/DashboardTaskID.h"

#include "Dorvane/components/PollTaskKey.h"
#include "Dorvane/session/ClusterSession.h"

namespace dorvane::dashboard {

std::string dashboardTaskID(std::string_view prefix, std::string_view namespaceName, const ClusterSession& session)
{
    std::string key = std::string(prefix) + std::string(namespaceName) + "|";
    const auto& client = session.dynamicClient();
    if (!client)
        return key + "-";
    // The generation tells apart two clients that happen to live at one address in turn.
    return key + components::PollTaskKey::clientIdentity(client) + "#" +
           std::to_string(session.watchMultiplexer().generation());
}

} // namespace dorvane::dashboard
