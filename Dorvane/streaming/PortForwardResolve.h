// The resolve functions of port forwards: a fixed pod port, or a ready backend of a Service looked up
// again for every connection.
#pragma once

#include "Dorvane/client/DynamicClient.h"
#include "Dorvane/streaming/PortForwardSession.h"

#include <cstdint>
#include <optional>
#include <string>

namespace dorvane::streaming::PortForwardResolve {

// Always `target`, without a request.
PortForwardSession::Resolve fixed(PortForwardTarget target);

// ServiceBackendResolver::resolve on every call; it captures only the client and the values.
PortForwardSession::Resolve service(client::DynamicClient client, std::string namespaceName, std::string service,
                                    std::optional<std::string> portName, std::int64_t port);

} // namespace dorvane::streaming::PortForwardResolve
