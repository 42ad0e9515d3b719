// One port that the port-forward forms offer: a declared TCP container port of a pod, or a TCP port
// of a Service, with the text its menu or picker shows.
#pragma once

#include "Dorvane/client/JSONValue.h"
#include "Platform/kube/models/Pod.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace dorvane {

struct ForwardablePort {
    std::optional<std::string> name; // the port's name in the manifest; none when it has none
    std::int64_t port = 0;           // a container port, or the Service's own port
    std::string label;               // '8080 · api (web)', '80 · web → 8080'

    /// "<port>|<name>|<label>", the name empty when absent.
    std::string id() const;
    bool operator==(const ForwardablePort&) const = default;

    /// The TCP ports of the pod's containers (not init or ephemeral ones), in container order, with
    /// nothing de-duplicated. A protocol other than exactly "TCP" (or absent) is dropped.
    static std::vector<ForwardablePort> declaredPorts(const kube::Pod& pod);
    /// The same from a pod's JSON object; an element whose port is not a number drops out.
    static std::vector<ForwardablePort> declaredPorts(const client::JSONValue* podObject);
    /// The TCP ports of a Service's JSON object, in order.
    static std::vector<ForwardablePort> servicePorts(const client::JSONValue* serviceObject);
    /// One element of a Service's spec.ports; none when it is not a TCP port with a usable number.
    static std::optional<ForwardablePort> fromServicePort(const client::JSONValue& servicePort);
};

} // namespace dorvane
