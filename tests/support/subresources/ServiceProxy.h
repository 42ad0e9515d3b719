// .../services/{[scheme:]name[:port]}/proxy/{path}: the request goes on to a ready pod behind the Service
// (through the backend of its target port), and the pod's answer comes back as it was sent. The
// connection closes after the answer.
#pragma once

#include "tests/support/ApiExchange.h"
#include "tests/support/ResourceTarget.h"
#include "tests/support/subresources/UpgradeSession.h"

#include <cstdint>
#include <string>

namespace kubetest {

struct ServerState;

class ServiceProxy : public UpgradeSession {
public:
    // The proxied request, or an ApiError: 404 for no such Service, 503 when no port or ready pod serves it.
    static ApiResponse open(ServerState& state, const ResourceTarget& target, const ApiRequest& request);

    ServiceProxy(std::uint16_t backendPort, std::string endpoint, std::string upstreamRequest);
    boost::asio::awaitable<void> serve(Stream& stream, const ApiRequest& request) override;

private:
    std::uint16_t backendPort_;
    std::string endpoint_;          // "10.244.0.9:8080", as the failure names it
    std::string upstreamRequest_;
};

}  // namespace kubetest
