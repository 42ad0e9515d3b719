#include "Dorvane/streaming/PortForwardResolve.h"

#include "Dorvane/streaming/ServiceBackendResolver.h"

namespace dorvane::streaming::PortForwardResolve {

namespace asio = boost::asio;

namespace {

// By value: the frame keeps its own copies, whatever becomes of the function that started it.
asio::awaitable<PortForwardTarget> fixedTarget(PortForwardTarget target) { co_return target; }

asio::awaitable<PortForwardTarget> serviceBackend(client::DynamicClient client, std::string namespaceName,
                                                  std::string service, std::optional<std::string> portName,
                                                  std::int64_t port)
{
    // Named, not a temporary inside the co_await: GCC 12 destroys those twice.
    auto resolving = ServiceBackendResolver::resolve(client, std::move(namespaceName), std::move(service),
                                                     std::move(portName), port);
    co_return co_await std::move(resolving);
}

} // namespace

PortForwardSession::Resolve fixed(PortForwardTarget target)
{
    return [target] { return fixedTarget(target); };
}

PortForwardSession::Resolve service(client::DynamicClient client, std::string namespaceName, std::string service,
                                    std::optional<std::string> portName, std::int64_t port)
{
    return [client, namespaceName, service, portName, port] {
        return serviceBackend(client, namespaceName, service, portName, port);
    };
}

} // namespace dorvane::streaming::PortForwardResolve
