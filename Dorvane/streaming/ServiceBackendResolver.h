// Turns a port of a Service into a port of one ready pod behind it, from the Service's EndpointSlices.
// Holds nothing between calls, so each new connection of a Service forward follows the endpoints.
#pragma once

#include "Dorvane/streaming/ServiceBackendResolverError.h"

#include <boost/asio/awaitable.hpp>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace dorvane::client {
class DynamicClient;
}

namespace dorvane::streaming {

// Where one forwarded connection goes: a pod and its (container) port.
struct PortForwardTarget {
    std::string namespaceName;
    std::string pod;
    std::int64_t remotePort = 0;
    bool operator==(const PortForwardTarget&) const = default;
};

namespace ServiceBackendResolver {

// The ready pod with the smallest name among the endpoints serving the Service port named
// `portName` (absent for an unnamed port), or, when no slice names that port, serving a slice's only
// TCP port. `port` is the Service port number, used only in the error text. Throws ResolveError, or
// the client's request and decoding errors unchanged. Runs wherever the caller runs.
boost::asio::awaitable<PortForwardTarget> resolve(const client::DynamicClient& client, std::string namespaceName,
                                                  std::string service, std::optional<std::string> portName,
                                                  std::int64_t port);

} // namespace ServiceBackendResolver

} // namespace dorvane::streaming

template <>
struct std::hash<dorvane::streaming::PortForwardTarget> {
    std::size_t operator()(const dorvane::streaming::PortForwardTarget& target) const noexcept
    {
        std::size_t seed = std::hash<std::string>{}(target.namespaceName);
        for (std::size_t part : {std::hash<std::string>{}(target.pod), std::hash<std::int64_t>{}(target.remotePort)})
            seed ^= part + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
        return seed;
    }
};
