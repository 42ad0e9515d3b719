/*
 * Answers reads of pod and node usage by joining two sources: the objects in the store, which
 * supply names and labels, and the usage figures held in the server's subresource state. An item
 * exists only where both have an entry. unavailable() can turn a request away by its path alone,
 * while answer() builds one item or a list and reports errors by throwing ApiError.
 */
#include "tests/support/subresources/MetricsApi.h"

#include "tests/support/ApiError.h"
#include "tests/support/Json.h"
#include "tests/support/LabelSelector.h"
#include "tests/support/ServerState.h"

#include <boost/json.hpp>

namespace kubetest {
namespace {

using boost::json::array;
using boost::json::object;

const char* const groupVersion = "metrics.k8s.io/v1beta1";

object usageOf(const ContainerUsage& usage) {
    object out;
    out["cpu"] = usage.cpu;
    out["memory"] = usage.memory;
    return out;
}

// The creation time is the moment of the answer, not that of the pod or node described. The
// namespace is left out when empty, as for nodes, and labels when the source has none.
object metadataOf(const object& source, const std::string& ns) {
    object metadata;
    metadata["name"] = json::text(source, "metadata.name");
    if (!ns.empty()) metadata["namespace"] = ns;
    metadata["creationTimestamp"] = json::now();
    if (const auto* labels = json::findObject(source, "metadata.labels")) metadata["labels"] = *labels;
    return metadata;
}

object podMetrics(const object& pod, const std::vector<ContainerUsage>& containers) {
    object item;
    item["kind"] = "PodMetrics";
    item["apiVersion"] = groupVersion;
    item["metadata"] = metadataOf(pod, json::text(pod, "metadata.namespace"));
    item["timestamp"] = json::now();
    item["window"] = "30s";
    array list;
    for (const auto& c : containers) {
        object entry;
        entry["name"] = c.name;
        entry["usage"] = usageOf(c);
        list.push_back(entry);
    }
    item["containers"] = list;
    return item;
}

object nodeMetrics(const object& node, const ContainerUsage& usage) {
    object item;
    item["kind"] = "NodeMetrics";
    item["apiVersion"] = groupVersion;
    item["metadata"] = metadataOf(node, "");
    item["timestamp"] = json::now();
    item["window"] = "30s";
    item["usage"] = usageOf(usage);
    return item;
}

ApiResponse jsonAnswer(const object& document) {
    ApiResponse response;
    response.body = json::write(document);
    return response;
}

}  // namespace

std::optional<ApiResponse> MetricsApi::unavailable(const std::string& path) const {
    // Tests for a prefix, final slash included, so the bare group path is not caught. No value
    // means that the request goes on as usual.
    if (path.rfind("/apis/metrics.k8s.io/", 0) != 0 || state_.subresources.metricsState() != MetricsState::unavailable)
        return std::nullopt;
    ApiResponse response;
    response.status = 503;
    response.body = json::write(ApiError(503, "ServiceUnavailable", "the server is currently unable to handle the request").status());
    return response;
}

ApiResponse MetricsApi::answer(const ResourceTarget& target, const std::string& verb, const ApiRequest& request) {
    if (verb != "get" && verb != "list") throw ApiError::methodNotAllowed();
    LabelSelector selector;
    try {
        // Parsed before the verb is looked at, so a malformed selector gives a 400 for a get as
        // well, although only lists filter by it.
        selector = LabelSelector::parse(request.param("labelSelector"));
    } catch (const SelectorError& error) {
        throw ApiError::badRequest(error.what());
    }
    bool pods = target.type.resource == "pods";
    ObjectStore::Transaction tx(state_.store);
    if (verb == "get") {
        if (pods) {
            auto pod = tx.get(ResourceId{"", "pods"}, target.namespaceName, target.name);
            auto usage = state_.subresources.podUsage(target.namespaceName, target.name);
            // A pod without usage figures is as absent here as one not in the store: either way
            // the answer is 404.
            if (!pod || !usage)
                throw ApiError(404, "NotFound", "podmetrics.metrics.k8s.io \"" + target.namespaceName + "/" + target.name + "\" not found");
            return jsonAnswer(podMetrics(*pod, *usage));
        }
        auto node = tx.get(ResourceId{"", "nodes"}, "", target.name);
        // Held in a local because `usage` is an iterator into it and is read when the answer is
        // built.
        auto all = state_.subresources.allNodeUsage();
        auto usage = all.find(target.name);
        if (!node || usage == all.end())
            throw ApiError(404, "NotFound", "nodemetrics.metrics.k8s.io \"" + target.name + "\" not found");
        return jsonAnswer(nodeMetrics(*node, usage->second));
    }
    array items;
    if (pods) {
        // Driven by the usage entries, keyed by namespace and name, so a pod without figures is
        // not listed and figures whose pod is gone from the store are passed over. A target
        // without a namespace lists pods from all of them.
        for (const auto& [key, usage] : state_.subresources.allPodUsage()) {
            if (!target.namespaceName.empty() && key.first != target.namespaceName) continue;
            auto pod = tx.get(ResourceId{"", "pods"}, key.first, key.second);
            if (pod && selector.matches(json::findObject(*pod, "metadata.labels"))) items.push_back(podMetrics(*pod, usage));
        }
    } else {
        for (const auto& [name, usage] : state_.subresources.allNodeUsage()) {
            auto node = tx.get(ResourceId{"", "nodes"}, "", name);
            // The same join for nodes, which have no namespace to filter by; the label selector
            // still applies.
            if (node && selector.matches(json::findObject(*node, "metadata.labels"))) items.push_back(nodeMetrics(*node, usage));
        }
    }
    object list;
    list["kind"] = pods ? "PodMetricsList" : "NodeMetricsList";
    list["apiVersion"] = groupVersion;
    list["metadata"] = object();
    list["items"] = items;
    return jsonAnswer(list);
}

}  // namespace kubetest
