#include "tests/support/subresources/EndpointSliceController.h"

#include "tests/support/Json.h"
#include "tests/support/ObjectShape.h"
#include "tests/support/ServerState.h"

#include <boost/json.hpp>

#include <chrono>
#include <map>

namespace kubetest {
namespace {

using boost::json::array;
using boost::json::object;
using boost::json::value;

const char* const serviceNameLabel = "kubernetes.io/service-name";
const char* const managedByLabel = "endpointslice.kubernetes.io/managed-by";
const char* const managedBy = "endpointslice-controller.k8s.io";

bool selects(const object& selector, const object& pod) {
    const auto* labels = json::findObject(pod, "metadata.labels");
    for (const auto& [key, wanted] : selector) {
        if (!labels) return false;
        const auto* have = labels->if_contains(key);
        if (!have || *have != wanted) return false;
    }
    return true;
}

bool podReady(const object& pod) {
    if (const auto* conditions = json::findArray(pod, "status.conditions"))
        for (const auto& c : *conditions)
            if (c.is_object() && json::text(c.as_object(), "type") == "Ready")
                return json::text(c.as_object(), "status") == "True";
    return false;
}

// The container port a Service's target port names, in one pod; none when the pod has no such port.
std::optional<std::int64_t> namedPort(const object& pod, const std::string& name) {
    if (const auto* containers = json::findArray(pod, "spec.containers"))
        for (const auto& c : *containers) {
            if (!c.is_object()) continue;
            if (const auto* ports = json::findArray(c.as_object(), "ports"))
                for (const auto& p : *ports)
                    if (p.is_object() && json::text(p.as_object(), "name") == name)
                        return json::integer(p.as_object(), "containerPort");
        }
    return std::nullopt;
}

std::string suffixOf(const std::string& uid) {
    static const char alphabet[] = "bcdfghjklmnpqrstvwxz2456789";
    std::uint64_t hash = 1469598103934665603ull;
    for (unsigned char c : uid) hash = (hash ^ c) * 1099511628211ull;
    std::string out;
    for (int i = 0; i < 5; ++i, hash /= 27) out += alphabet[hash % 27];
    return out;
}

}  // namespace

EndpointSliceController::EndpointSliceController(ServerState& state) : state_(state) {
    for (const char* resource : {"pods", "services"}) {
        ObjectStore::WatchStart ignored;
        subscriptions_.push_back(
            state_.store.subscribe(ResourceId{"", resource}, "", std::nullopt, [this](const Change&) { markDirty(); }, ignored));
    }
    thread_ = std::thread([this] { run(); });
}

EndpointSliceController::~EndpointSliceController() {
    for (auto token : subscriptions_) state_.store.unsubscribe(token);
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void EndpointSliceController::markDirty() {
    {
        std::lock_guard lock(mutex_);
        dirty_ = true;
    }
    changed_.notify_all();
}

void EndpointSliceController::run() {
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return dirty_ || stopping_; });
            // A burst of pod changes (churn, a scale-up) is reconciled once, not once per change.
            changed_.wait_for(lock, std::chrono::milliseconds(20), [this] { return stopping_; });
            if (stopping_) return;
            dirty_ = false;
        }
        reconcile();
    }
}

object EndpointSliceController::desiredSlice(const object& service, const std::vector<ObjectPtr>& pods) {
    const auto* selector = json::findObject(service, "spec.selector");
    std::vector<const object*> picked;
    if (selector && !selector->empty())
        for (const auto& pod : pods)
            if (selects(*selector, *pod) && !json::text(*pod, "status.podIP").empty()) picked.push_back(pod.get());
    std::sort(picked.begin(), picked.end(), [](const object* a, const object* b) {
        return json::text(*a, "metadata.name") < json::text(*b, "metadata.name");
    });

    array ports;
    if (const auto* servicePorts = json::findArray(service, "spec.ports"))
        for (const auto& p : *servicePorts) {
            if (!p.is_object()) continue;
            const auto& sp = p.as_object();
            std::optional<std::int64_t> number = json::integer(sp, "port");
            if (const auto* target = sp.if_contains("targetPort")) {
                if (target->is_int64()) number = target->as_int64();
                else if (target->is_string()) {
                    number.reset();
                    for (const auto* pod : picked)
                        if ((number = namedPort(*pod, std::string(target->as_string())))) break;
                }
            }
            if (!number) continue;
            object port;
            port["name"] = json::text(sp, "name");
            port["port"] = *number;
            port["protocol"] = json::text(sp, "protocol", "TCP");
            ports.push_back(port);
        }

    array endpoints;
    for (const auto* pod : picked) {
        bool terminating = json::find(*pod, "metadata.deletionTimestamp") != nullptr;
        bool ready = podReady(*pod);
        object conditions;
        conditions["ready"] = ready && !terminating;
        conditions["serving"] = ready;
        conditions["terminating"] = terminating;
        object ref;
        ref["kind"] = "Pod";
        ref["namespace"] = json::text(*pod, "metadata.namespace");
        ref["name"] = json::text(*pod, "metadata.name");
        ref["uid"] = json::text(*pod, "metadata.uid");
        object endpoint;
        endpoint["addresses"] = array{value(json::text(*pod, "status.podIP"))};
        endpoint["conditions"] = conditions;
        std::string node = json::text(*pod, "spec.nodeName");
        if (!node.empty()) endpoint["nodeName"] = node;
        endpoint["targetRef"] = ref;
        endpoints.push_back(endpoint);
    }

    object slice;
    slice["apiVersion"] = "discovery.k8s.io/v1";
    slice["kind"] = "EndpointSlice";
    slice["addressType"] = "IPv4";
    slice["endpoints"] = endpoints;
    slice["ports"] = ports;
    return slice;
}

void EndpointSliceController::reconcile() {
    auto sliceType = state_.registry.find(ResourceId{"discovery.k8s.io", "endpointslices"});
    if (!sliceType) return;
    ObjectStore::Transaction tx(state_.store);
    // Shared pointers, not copies: this runs under the store's lock.
    std::map<std::string, std::vector<ObjectPtr>> podsByNamespace;
    for (const auto& pod : tx.list(ResourceId{"", "pods"}, "")) podsByNamespace[json::text(*pod, "metadata.namespace")].push_back(pod);
    std::map<std::string, ObjectPtr> managed;   // "<namespace>/<service>"
    for (const auto& slice : tx.list(sliceType->id(), "")) {
        // Label keys hold dots, so they are looked up directly rather than as paths.
        const auto* labels = json::findObject(*slice, "metadata.labels");
        const auto* manager = labels ? labels->if_contains(managedByLabel) : nullptr;
        const auto* service = labels ? labels->if_contains(serviceNameLabel) : nullptr;
        if (!manager || *manager != managedBy || !service || !service->is_string()) continue;
        managed[json::text(*slice, "metadata.namespace") + "/" + std::string(service->as_string())] = slice;
    }
    for (const auto& service : tx.list(ResourceId{"", "services"}, "")) {
        const auto* selector = json::findObject(*service, "spec.selector");
        if (!selector || selector->empty()) continue;
        std::string ns = json::text(*service, "metadata.namespace");
        std::string name = json::text(*service, "metadata.name");
        object desired = desiredSlice(*service, podsByNamespace[ns]);
        auto existing = managed.find(ns + "/" + name);
        if (existing != managed.end()) {
            ObjectPtr current = existing->second;
            managed.erase(existing);
            if (current->if_contains("endpoints") && current->at("endpoints") == desired.at("endpoints") &&
                current->if_contains("ports") && current->at("ports") == desired.at("ports"))
                continue;
            object next = *current;
            next["endpoints"] = desired.at("endpoints");
            next["ports"] = desired.at("ports");
            tx.put(sliceType->id(), ns, json::text(next, "metadata.name"), shape::ordered(*sliceType, next));
            continue;
        }
        object metadata;
        metadata["name"] = name + "-" + suffixOf(json::text(*service, "metadata.uid"));
        metadata["generateName"] = name + "-";
        metadata["namespace"] = ns;
        object labels;
        labels[serviceNameLabel] = name;
        labels[managedByLabel] = managedBy;
        metadata["labels"] = labels;
        object owner;
        owner["apiVersion"] = "v1";
        owner["kind"] = "Service";
        owner["name"] = name;
        owner["uid"] = json::text(*service, "metadata.uid");
        owner["controller"] = true;
        owner["blockOwnerDeletion"] = true;
        metadata["ownerReferences"] = array{owner};
        desired["metadata"] = metadata;
        shape::fillNew(*sliceType, desired);
        std::string sliceName = json::text(desired, "metadata.name");
        tx.put(sliceType->id(), ns, sliceName, shape::ordered(*sliceType, desired));
    }
    // Slices whose Service went (or lost its selector) go too.
    for (const auto& [key, slice] : managed)
        tx.erase(sliceType->id(), json::text(*slice, "metadata.namespace"), json::text(*slice, "metadata.name"));
}

}  // namespace kubetest
