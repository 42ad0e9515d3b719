/*
 * Picks the pod and port that a connection to a Service goes to. resolve asks the API server for
 * the EndpointSlices labelled with the Service's name, the decode functions turn the JSON into
 * plain structs, and choose works on those structs alone, with no further requests. Decoding is
 * strict about types but lenient about absence: a missing field becomes an empty optional or an
 * empty list, and choose gives that absence its meaning. Nothing is kept between calls.
 */
#include "Dorvane/streaming/ServiceBackendResolver.h"

#include "Dorvane/client/ApiPath.h"
#include "Dorvane/client/DynamicClient.h"
#include "Dorvane/client/JSONDecoding.h"

#include <algorithm>
#include <limits>
#include <vector>

namespace dorvane::streaming::ServiceBackendResolver {

namespace {

namespace json = client::json;

// The EndpointSlice list as far as the choice reads it. Every field is optional; a value of the
// wrong type fails the whole list.
struct SlicePort {
    std::optional<std::string> name;
    std::optional<std::int32_t> port;
    std::optional<std::string> protocol;
};

struct SliceEndpoint {
    std::optional<bool> ready;
    // Kept apart from the three fields below, because a targetRef that is present but leaves out
    // its kind still counts as a target, with the kind taken as Pod.
    bool hasTarget = false;
    std::optional<std::string> targetKind;
    std::optional<std::string> targetName;
    std::optional<std::string> targetNamespace;
};

struct Slice {
    std::vector<SlicePort> ports;
    std::vector<SliceEndpoint> endpoints;
};

struct SliceList {
    std::vector<Slice> items;
};

// Reads the number as 64 bits first, so the range is checked before the narrowing cast could
// change the value: 2147483648 fails with the key's path instead of turning negative. An absent
// value passes through as none.
std::optional<std::int32_t> optionalInt32(const boost::json::object& object, std::string_view key,
                                          const json::CodingPath& path)
{
    auto value = json::optionalInt64(object, key, path);
    if (value && (*value < std::numeric_limits<std::int32_t>::min() || *value > std::numeric_limits<std::int32_t>::max()))
        json::fail(client::DecodingError::Kind::dataCorrupted, json::CodingPath(path, key),
                   "Number does not fit in a 32-bit integer.");
    return value ? std::optional<std::int32_t>(std::int32_t(*value)) : std::nullopt;
}

SlicePort decodePort(const boost::json::value& value, const json::CodingPath& path)
{
    const auto& object = json::asObject(value, path);
    return {json::optionalString(object, "name", path), optionalInt32(object, "port", path),
            json::optionalString(object, "protocol", path)};
}

SliceEndpoint decodeEndpoint(const boost::json::value& value, const json::CodingPath& path)
{
    const auto& object = json::asObject(value, path);
    SliceEndpoint endpoint;
    // These two reads drop their results. They are here so that a wrong type in either field fails
    // the decoding.
    json::optionalStringArray(object, "addresses", path);
    json::optionalString(object, "nodeName", path);
    if (const auto* conditions = json::optional(object, "conditions")) {
        json::CodingPath here(path, "conditions");
        const auto& fields = json::asObject(*conditions, here);
        if (const auto* ready = json::optional(fields, "ready"))
            endpoint.ready = json::asBool(*ready, json::CodingPath(here, "ready"));
        // Checked for its type only; whether an endpoint is used depends on ready, not on this
        // value.
        if (const auto* terminating = json::optional(fields, "terminating"))
            json::asBool(*terminating, json::CodingPath(here, "terminating"));
    }
    if (const auto* target = json::optional(object, "targetRef")) {
        json::CodingPath here(path, "targetRef");
        const auto& fields = json::asObject(*target, here);
        endpoint.hasTarget = true;
        endpoint.targetKind = json::optionalString(fields, "kind", here);
        endpoint.targetName = json::optionalString(fields, "name", here);
        endpoint.targetNamespace = json::optionalString(fields, "namespace", here);
    }
    return endpoint;
}

Slice decodeSlice(const boost::json::value& value, const json::CodingPath& path)
{
    const auto& object = json::asObject(value, path);
    return {json::optionalArray(object, "ports", path, decodePort).value_or(std::vector<SlicePort>{}),
            json::optionalArray(object, "endpoints", path, decodeEndpoint).value_or(std::vector<SliceEndpoint>{})};
}

// The type_identity parameter carries no data; it only selects this overload by the type wanted. A
// list without items decodes as empty, which choose then reports as noEndpointSlices.
SliceList decodeJSON(const boost::json::value& value, std::type_identity<SliceList>)
{
    const json::CodingPath root;
    const auto& object = json::asObject(value, root);
    return {json::optionalArray(object, "items", root, decodeSlice).value_or(std::vector<Slice>{})};
}

// A port without a protocol counts as TCP, the Kubernetes default. UDP and SCTP ports are passed
// over.
bool isTCP(const SlicePort& port) { return !port.protocol || *port.protocol == "TCP"; }

// Appends the slice's usable pods, each paired with the port given. It may append nothing, so the
// caller tracks separately whether a port matched. A target without a namespace is taken to live
// in the Service's own.
void collectUsable(const Slice& slice, std::int32_t port, const std::string& serviceNamespace,
                   std::vector<PortForwardTarget>& candidates)
{
    for (const auto& endpoint : slice.endpoints) {
        // Only an explicit "not ready" excludes an endpoint; one without conditions is used.
        if (endpoint.ready == false || !endpoint.hasTarget || endpoint.targetKind.value_or("Pod") != "Pod" ||
            !endpoint.targetName)
            continue;
        candidates.push_back({endpoint.targetNamespace.value_or(serviceNamespace), *endpoint.targetName, port});
    }
}

// Tries the port name across all slices first, and a slice's only TCP port second. Each candidate
// carries the number from its own slice: if "http" is 8080 in one slice and 9090 in another, the
// pods of the first get 8080 and those of the second 9090.
PortForwardTarget choose(const SliceList& list, const std::string& namespaceName, const std::string& service,
                         const std::optional<std::string>& portName, std::int64_t port)
{
    // Slices that exist but list no endpoints count as none. Readiness is not looked at yet, so
    // endpoints that are all unready get past this check and end in noReadyBackends.
    const bool anyEndpoints =
        std::any_of(list.items.begin(), list.items.end(), [](const Slice& s) { return !s.endpoints.empty(); });
    if (!anyEndpoints)
        throw ResolveError::noEndpointSlices(service);

    std::vector<PortForwardTarget> candidates;
    bool matched = false;
    // An absent name and an empty one are the same here and in the comparison below, so an unnamed
    // Service port matches an unnamed slice port.
    const std::string wanted = portName.value_or("");
    for (const auto& slice : list.items) {
        auto named = std::find_if(slice.ports.begin(), slice.ports.end(), [&](const SlicePort& p) {
            return p.name.value_or("") == wanted && isTCP(p);
        });
        // A port without a number leaves matched unset, so the second pass can still run.
        if (named == slice.ports.end() || !named->port)
            continue;
        // Set before any endpoint is examined: when the named port exists but its pods are all
        // unready, the result is noReadyBackends, not a fallback to some other port.
        matched = true;
        collectUsable(slice, *named->port, namespaceName, candidates);
    }
    // For example, with "web" wanted and named nowhere, a slice with TCP 8443 and UDP 53 yields
    // 8443, while a slice with two TCP ports is skipped as ambiguous.
    if (!matched) {
        for (const auto& slice : list.items) {
            std::vector<const SlicePort*> tcp;
            for (const auto& p : slice.ports)
                if (isTCP(p))
                    tcp.push_back(&p);
            if (tcp.size() != 1 || !tcp.front()->port)
                continue;
            matched = true;
            collectUsable(slice, *tcp.front()->port, namespaceName, candidates);
        }
    }
    // The error shows the port name, or the number, such as "80", when the port has no name.
    if (!matched)
        throw ResolveError::portNotServed(service, wanted.empty() ? std::to_string(port) : wanted);
    if (candidates.empty())
        throw ResolveError::noReadyBackends(service);
    // The smallest pod name, the first collected among equals: stable while the endpoints stay.
    return *std::min_element(candidates.begin(), candidates.end(),
                             [](const PortForwardTarget& a, const PortForwardTarget& b) { return a.pod < b.pod; });
}

} // namespace

// The strings are taken by value, so the coroutine owns them across the wait for the list. The
// client is only referenced and must outlive the call.
boost::asio::awaitable<PortForwardTarget> resolve(const client::DynamicClient& client, std::string namespaceName,
                                                  std::string service, std::optional<std::string> portName,
                                                  std::int64_t port)
{
    // Named, not temporaries inside the co_await: GCC 12 mishandles those.
    std::string path =
        client::ApiPath::checked("/apis/discovery.k8s.io/v1", {"namespaces", namespaceName, "endpointslices"});
    client::Query query{{"labelSelector", "kubernetes.io/service-name=" + service}};
    auto request = client.getDecoded<SliceList>(std::move(path), std::move(query), "application/json");
    auto list = co_await std::move(request);
    co_return choose(list, namespaceName, service, portName, port);
}

} // namespace dorvane::streaming::ServiceBackendResolver
