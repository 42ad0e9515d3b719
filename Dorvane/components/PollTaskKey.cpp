#include "Dorvane/components/PollTaskKey.h"

#include <cstdio>

namespace dorvane::components {

std::string PollTaskKey::clientIdentity(const std::optional<client::DynamicClient>& client)
{
    if (!client)
        return "-";
    // Every copy of a client refers to one shared configuration, which lives as long as the client.
    char text[32];
    std::snprintf(text, sizeof text, "%p", static_cast<const void*>(&client->config()));
    return text;
}

std::string PollTaskKey::pod(std::string_view namespaceName, std::string_view name, std::string_view client)
{
    return "pod|" + std::string(namespaceName) + "/" + std::string(name) + "|" + std::string(client);
}

std::string PollTaskKey::node(std::string_view name, std::string_view client)
{
    return "node|" + std::string(name) + "|" + std::string(client);
}

std::string PollTaskKey::pressure(std::string_view nodeName, std::string_view client)
{
    return "pressure|" + std::string(nodeName) + "|" + std::string(client);
}

} // namespace dorvane::components
