// The keys of the views that poll the cluster by themselves: what they show and the connection they
// poll through, joined with "|" so that two different inputs never share a key.
#pragma once

#include "Dorvane/client/DynamicClient.h"

#include <optional>
#include <string>
#include <string_view>

namespace dorvane::components {

struct PollTaskKey {
    /// A text that tells the client instance apart from every other one alive with it (all copies of
    /// one client give the same); "-" without a client.
    static std::string clientIdentity(const std::optional<client::DynamicClient>& client);

    /// "pod|<namespace>/<name>|<client>".
    static std::string pod(std::string_view namespaceName, std::string_view name, std::string_view client);
    /// "node|<name>|<client>".
    static std::string node(std::string_view name, std::string_view client);
    /// "pressure|<node>|<client>".
    static std::string pressure(std::string_view nodeName, std::string_view client);
};

} // namespace dorvane::components
