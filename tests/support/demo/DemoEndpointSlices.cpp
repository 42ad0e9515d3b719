/*
 * Works out which pods stand behind a Service and wraps them in an EndpointSlice object.
 * endpointsOf filters the pods and turns those that match into endpoints; endpointSliceOf calls it
 * and adds the ports, labels and owner reference taken from the Service. Neither touches a store:
 * they return new values and leave storing to the caller. An empty optional means the Service has
 * no selector, while an empty endpoint list means that no pod matches at present, and callers must
 * keep the two apart.
 */
#include "tests/support/demo/DemoEndpointSlices.h"

#include "tests/support/Json.h"

#include <boost/json.hpp>

#include <algorithm>

namespace kubetest {
namespace {

using boost::json::array;
using boost::json::object;

// Each selector pair must be among the pod's labels with an equal value; further labels do not
// matter. An empty selector would match any pod, which is why endpointsOf returns before it gets
// here with one.
bool selects(const object& selector, const object& pod) {
    const auto* labels = json::findObject(pod, "metadata.labels");
    for (const auto& [key, value] : selector) {
        const auto* label = labels ? labels->if_contains(key) : nullptr;
        if (!label || *label != value) return false;
    }
    return true;
}

// The first condition of type Ready decides, and a pod without one, such as a pod that has just
// been created, counts as not ready.
bool podIsReady(const object& pod) {
    const auto* status = pod.if_contains("status");
    const auto* conditions = status && status->is_object() ? status->as_object().if_contains("conditions") : nullptr;
    if (!conditions || !conditions->is_array()) return false;
    for (const auto& condition : conditions->as_array())
        if (condition.is_object() && json::text(condition.as_object(), "type") == "Ready")
            return json::text(condition.as_object(), "status") == "True";
    return false;
}

}  // namespace

std::optional<array> endpointsOf(const object& service, const std::vector<object>& pods) {
    const auto* selector = json::findObject(service, "spec.selector");
    if (!selector || selector->empty()) return std::nullopt;
    const std::string ns = json::text(service, "metadata.namespace");
    array endpoints;
    for (const auto& pod : pods) {
        const std::string ip = json::text(pod, "status.podIP");
        // Pods that have finished serve nothing, whatever address they kept.
        const std::string phase = json::text(pod, "status.phase");
        // A selector reaches no further than the Service's own namespace, so pods elsewhere are
        // passed over even when their labels match.
        if (json::text(pod, "metadata.namespace") != ns || ip.empty() || phase == "Succeeded" || phase == "Failed" ||
            !selects(*selector, pod))
            continue;
        const bool terminating = pod.at("metadata").as_object().contains("deletionTimestamp");
        // A pod being deleted is no longer ready, though it may still be serving: with a Ready
        // condition of True and a deletionTimestamp it gets ready false, serving true and
        // terminating true.
        const bool ready = podIsReady(pod) && !terminating;
        object endpoint{{"addresses", array{ip}},
                        {"conditions", object{{"ready", ready}, {"serving", podIsReady(pod)}, {"terminating", terminating}}},
                        {"targetRef", object{{"kind", "Pod"}, {"namespace", ns}, {"name", json::text(pod, "metadata.name")},
                                             {"uid", json::text(pod, "metadata.uid")}}}};
        if (const std::string node = json::text(pod, "spec.nodeName"); !node.empty()) endpoint["nodeName"] = node;
        endpoints.push_back(endpoint);
    }
    // In the pods' name order, however they were listed, so that the same pods make the same slice.
    std::stable_sort(endpoints.begin(), endpoints.end(), [](const auto& a, const auto& b) {
        return a.at("targetRef").at("name").as_string() < b.at("targetRef").at("name").as_string();
    });
    return endpoints;
}

std::optional<object> endpointSliceOf(const object& service, const std::vector<object>& pods, DemoBuilder& builder) {
    auto endpoints = endpointsOf(service, pods);
    // Passes on the difference between no selector and no pods: with a selector that matches
    // nothing, a slice with an empty endpoint list is still made.
    if (!endpoints) return std::nullopt;
    const std::string ns = json::text(service, "metadata.namespace");
    const std::string name = json::text(service, "metadata.name");
    array ports;
    if (const auto* servicePorts = service.at("spec").as_object().if_contains("ports"); servicePorts && servicePorts->is_array())
        for (const auto& value : servicePorts->as_array()) {
            const auto& port = value.as_object();
            object slicePort{{"protocol", json::text(port, "protocol", "TCP")}};
            if (port.contains("name")) slicePort["name"] = port.at("name");
            // A named target port is the pod's to resolve; a number is the port endpoints listen on.
            const auto* target = port.if_contains("targetPort");
            // For a port 80 with targetPort 8080 the slice lists 8080; without a targetPort it
            // lists 80.
            slicePort["port"] = target && target->is_int64() ? *target : port.at("port");
            ports.push_back(slicePort);
        }

    const auto created = json::text(service, "metadata.creationTimestamp");
    // The age is taken from the Service's creation time, so that the slice looks as old as its
    // Service. If that time cannot be read, the age is zero.
    const auto age = std::chrono::duration_cast<std::chrono::seconds>(
        builder.now() - json::parseTimestamp(created).value_or(builder.now()));
    // The service-name label is how clients find the slices of a Service, since the slice's own
    // name ends in a suffix.
    object labels{{"kubernetes.io/service-name", name},
                  {"endpointslice.kubernetes.io/managed-by", "endpointslice-controller.k8s.io"}};
    object metadata = builder.meta(ns, name + "-" + builder.suffix(), age, labels);
    metadata["generateName"] = name + "-";
    // Marks the Service as the controlling owner, by which garbage collection in Kubernetes
    // removes the slice along with it.
    metadata["ownerReferences"] = array{object{{"apiVersion", "v1"}, {"kind", "Service"}, {"name", name},
                                              {"uid", json::text(service, "metadata.uid")}, {"controller", true},
                                              {"blockOwnerDeletion", true}}};
    object slice{{"apiVersion", "discovery.k8s.io/v1"}, {"kind", "EndpointSlice"}, {"metadata", metadata},
                 {"addressType", "IPv4"}, {"endpoints", std::move(*endpoints)}, {"ports", ports}};
    return slice;
}

}  // namespace kubetest
