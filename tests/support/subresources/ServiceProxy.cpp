#include "tests/support/subresources/ServiceProxy.h"
#include "tests/support/async/NoThrow.h"

#include "tests/support/ApiError.h"
#include "tests/support/Json.h"
#include "tests/support/ServerState.h"
#include "tests/support/subresources/EndpointSliceController.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/json.hpp>

namespace kubetest {
namespace {

namespace asio = boost::asio;
using asio::ip::tcp;


// "name", "name:port" or "scheme:name:port", as the API server splits a proxied Service's id.
struct ServiceId {
    std::string scheme, name, port;
};

ServiceId splitId(const std::string& id) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        auto colon = id.find(':', start);
        parts.push_back(id.substr(start, colon == std::string::npos ? std::string::npos : colon - start));
        if (colon == std::string::npos) break;
        start = colon + 1;
    }
    if (parts.size() == 1 && !parts[0].empty()) return {"", parts[0], ""};
    if (parts.size() == 2 && !parts[0].empty()) return {"", parts[0], parts[1]};
    if (parts.size() == 3 && (parts[0].empty() || parts[0] == "http") && !parts[1].empty()) return {parts[0], parts[1], parts[2]};
    throw ApiError::badRequest("invalid service request \"" + id + "\"");
}

// The path after ".../services/{id}/proxy": a namespace or Service named "proxy..." must not end it early.
std::string pathAfterProxy(const ApiRequest& request, const std::string& id) {
    std::string prefix = "/services/" + id + "/proxy";
    auto at = request.path.find(prefix);
    std::string rest = at == std::string::npos ? std::string() : request.path.substr(at + prefix.size());
    return rest.empty() ? "/" : rest;
}

}  // namespace

ApiResponse ServiceProxy::open(ServerState& state, const ResourceTarget& target, const ApiRequest& request) {
    auto id = splitId(target.name);
    ObjectPtr service;
    std::vector<ObjectPtr> pods;
    {
        ObjectStore::Transaction tx(state.store);
        service = tx.get(target.type.id(), target.namespaceName, id.name);
        pods = tx.list(ResourceId{"", "pods"}, target.namespaceName);
    }
    if (!service) throw ApiError::notFound(target.type, id.name);

    // A port given by number stands for the Service port of that number, known by its name.
    std::string portName = id.port;
    if (!id.port.empty() && id.port.find_first_not_of("0123456789") == std::string::npos) {
        bool found = false;
        if (const auto* ports = json::findArray(*service, "spec.ports"))
            for (const auto& p : *ports)
                if (p.is_object() && std::to_string(json::integer(p.as_object(), "port").value_or(-1)) == id.port) {
                    portName = json::text(p.as_object(), "name");
                    found = true;
                    break;
                }
        if (!found)
            throw ApiError(503, "ServiceUnavailable", "no service port " + id.port + " found for service \"" + id.name + "\"");
    }
    auto slice = EndpointSliceController::desiredSlice(*service, pods);
    std::optional<std::int64_t> targetPort;
    for (const auto& p : slice.at("ports").as_array())
        if (json::text(p.as_object(), "name") == portName) targetPort = json::integer(p.as_object(), "port");
    const boost::json::object* endpoint = nullptr;
    for (const auto& e : slice.at("endpoints").as_array())
        if (json::boolean(e.as_object(), "conditions.ready")) {
            endpoint = &e.as_object();
            break;
        }
    if (!targetPort || !endpoint)
        throw ApiError(503, "ServiceUnavailable", "no endpoints available for service \"" + target.name + "\"");
    std::string pod = json::text(*endpoint, "targetRef.name");
    std::string address = std::string(endpoint->at("addresses").as_array().at(0).as_string()) + ":" + std::to_string(*targetPort);
    auto backend = state.subresources.backendPort(target.namespaceName, pod, static_cast<std::uint16_t>(*targetPort));

    std::string upstream = request.method + " " + pathAfterProxy(request, target.name) + (request.rawQuery.empty() ? "" : "?" + request.rawQuery) +
                           " HTTP/1.1\r\nHost: " + address + "\r\n";
    // The caller's credentials stay with the API server; what describes the request goes on.
    for (const char* name : {"accept", "accept-encoding", "content-type", "user-agent"})
        if (auto value = request.header(name); !value.empty()) upstream += std::string(name) + ": " + value + "\r\n";
    if (!request.body.empty()) upstream += "content-length: " + std::to_string(request.body.size()) + "\r\n";
    upstream += "Connection: close\r\n\r\n" + request.body;

    ApiResponse response;
    response.upgrade = std::make_shared<ServiceProxy>(backend.value_or(0), address, std::move(upstream));
    return response;
}

ServiceProxy::ServiceProxy(std::uint16_t backendPort, std::string endpoint, std::string upstreamRequest)
    : backendPort_(backendPort), endpoint_(std::move(endpoint)), upstreamRequest_(std::move(upstreamRequest)) {}

asio::awaitable<void> ServiceProxy::serve(Stream& stream, const ApiRequest&) {
    tcp::socket backend(stream.get_executor());
    boost::system::error_code ec;
    std::string why = "connection refused";
    if (backendPort_ != 0) {
        co_await backend.async_connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), backendPort_), noThrow(ec));
        if (!ec) co_await asio::async_write(backend, asio::buffer(upstreamRequest_), noThrow(ec));
        if (ec) why = ec.message();
    }
    if (backendPort_ == 0 || ec) {
        std::string body = json::write(
            ApiError(503, "ServiceUnavailable", "error trying to reach service: dial tcp " + endpoint_ + ": connect: " + why)
                .status());
        std::string answer = "HTTP/1.1 503 Service Unavailable\r\nContent-Type: application/json\r\nContent-Length: " +
                             std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
        co_await asio::async_write(stream, asio::buffer(answer), noThrow(ec));
        co_return;
    }
    // The pod closes after its answer (it was asked to): relay every byte until then.
    char buffer[16 * 1024];
    for (;;) {
        std::size_t n = co_await backend.async_read_some(asio::buffer(buffer), noThrow(ec));
        if (ec) break;
        co_await asio::async_write(stream, asio::buffer(buffer, n), noThrow(ec));
        if (ec) break;
    }
}

}  // namespace kubetest
