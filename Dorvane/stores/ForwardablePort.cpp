/*
 * Builds the lists of TCP ports offered for forwarding, from a typed pod or from the JSON of a pod
 * or Service. The JSON readers are lenient: a missing branch gives an empty list, and an unusable
 * element is skipped while the rest go on. Both share the helpers in the unnamed namespace, so
 * protocol, name and number are judged alike for pods and Services. Source order is kept.
 */
#include "Dorvane/stores/ForwardablePort.h"

#include <cmath>

namespace dorvane {
namespace {

using client::JSONValue;

constexpr const char* middleDot = " \u00B7 ";
constexpr const char* rightArrow = " \u2192 ";

// Null stands both for an absent member and for one that is not a string, so a malformed name is
// treated like no name.
const std::string* stringMember(const JSONValue& value, std::string_view key)
{
    const JSONValue* member = value.member(key);
    return member ? member->string() : nullptr;
}

// A missing or non-string protocol counts as TCP; anything else must be exactly "TCP".
bool isTCP(const JSONValue& port)
{
    // The test is case-sensitive: "tcp" is refused like "UDP", while a protocol given as the
    // number 6 passes because it is not a string.
    const JSONValue* protocol = port.member("protocol");
    if (!protocol || !protocol->string())
        return true;
    return *protocol->string() == "TCP";
}

// The number conversion of a JSON value, truncated toward zero. A value that is not finite or does
// not fit 64 bits (never sent by an API server) is no port at all.
std::optional<std::int64_t> integerValue(const JSONValue* value)
{
    if (!value)
        return std::nullopt;
    // The exact integer goes first because a double has only 53 bits of precision:
    // 9007199254740993 would come back as 9007199254740992.
    if (const auto* number = value->number()) {
        if (const auto* exact = std::get_if<std::int64_t>(&number->exact))
            return *exact;
    }
    const std::optional<double> converted = value->doubleValue();
    // NaN has to be caught here: both range comparisons below are false for it, so it would reach
    // the cast.
    if (!converted || !std::isfinite(*converted))
        return std::nullopt;
    const double truncated = std::trunc(*converted);
    // 2^63 itself does not fit; every double below it that passes does.
    if (truncated < -9223372036854775808.0 || truncated >= 9223372036854775808.0)
        return std::nullopt;
    // Casting a double outside the 64-bit range is undefined, hence the check above. A double of
    // 8080.9 arrives here as 8080.
    return static_cast<std::int64_t>(truncated);
}

} // namespace

// The label takes part because it carries the container: two containers that both declare 8080 as
// "api" differ in nothing else.
std::string ForwardablePort::id() const
{
    return std::to_string(port) + "|" + name.value_or("") + "|" + label;
}

std::vector<ForwardablePort> ForwardablePort::declaredPorts(const kube::Pod& pod)
{
    std::vector<ForwardablePort> ports;
    if (!pod.spec)
        return ports;
    for (const kube::Container& container : pod.spec->containers) {
        for (const kube::ContainerPort& declared : container.ports) {
            if (declared.protocol && *declared.protocol != "TCP")
                continue;
            // Without a port name the middle part drops out, as in "8080 (web)".
            std::string label = std::to_string(declared.containerPort);
            if (declared.name)
                label += middleDot + *declared.name;
            label += " (" + container.name + ")";
            ports.push_back({declared.name, declared.containerPort, std::move(label)});
        }
    }
    return ports;
}

std::vector<ForwardablePort> ForwardablePort::declaredPorts(const JSONValue* podObject)
{
    std::vector<ForwardablePort> ports;
    const JSONValue* containers = podObject ? podObject->path({"spec", "containers"}) : nullptr;
    if (!containers || !containers->array())
        return ports;
    for (const JSONValue& container : *containers->array()) {
        const JSONValue* declared = container.member("ports");
        if (!declared || !declared->array())
            continue;
        // Read once for all ports of the container. When it is null the label ends without
        // parentheses, as in "8080 · api".
        const std::string* containerName = stringMember(container, "name");
        for (const JSONValue& element : *declared->array()) {
            if (!element.object() || !isTCP(element))
                continue;
            const auto number = integerValue(element.member("containerPort"));
            if (!number)
                continue;
            const std::string* name = stringMember(element, "name");
            std::string label = std::to_string(*number);
            if (name)
                label += middleDot + *name;
            if (containerName)
                label += " (" + *containerName + ")";
            ports.push_back({name ? std::optional(*name) : std::nullopt, *number, std::move(label)});
        }
    }
    return ports;
}

std::vector<ForwardablePort> ForwardablePort::servicePorts(const JSONValue* serviceObject)
{
    std::vector<ForwardablePort> ports;
    const JSONValue* elements = serviceObject ? serviceObject->path({"spec", "ports"}) : nullptr;
    if (!elements || !elements->array())
        return ports;
    for (const JSONValue& element : *elements->array())
        if (auto port = fromServicePort(element))
            ports.push_back(std::move(*port));
    return ports;
}

// The entry's number is the Service's own port; targetPort shows up in the label only.
std::optional<ForwardablePort> ForwardablePort::fromServicePort(const JSONValue& servicePort)
{
    if (!servicePort.object() || !isTCP(servicePort))
        return std::nullopt;
    const auto number = integerValue(servicePort.member("port"));
    if (!number)
        return std::nullopt;
    const std::string* name = stringMember(servicePort, "name");
    const std::string portText = std::to_string(*number);
    std::string label = portText;
    if (name)
        label += middleDot + *name;
    if (const JSONValue* target = servicePort.member("targetPort")) {
        // Kubernetes allows a port name or a number here. A value that yields neither leaves this
        // empty, and the label gets no arrow.
        std::optional<std::string> targetText;
        if (target->string())
            targetText = *target->string();
        else if (auto targetNumber = integerValue(target))
            targetText = std::to_string(*targetNumber);
        // Compared as text, so port 80 with target 80 or "80" shows no arrow, while target "http"
        // gives "80 → http".
        if (targetText && *targetText != portText)
            label += rightArrow + *targetText;
    }
    return ForwardablePort{name ? std::optional(*name) : std::nullopt, *number, std::move(label)};
}

} // namespace dorvane
