#include "Dorvane/writes/MutationService.h"

#include "Dorvane/client/ApiPath.h"
#include "Dorvane/client/DynamicClient.h"
#include "Dorvane/client/ResourceKind.h"

#include <chrono>
#include <ctime>
#include <stdexcept>

namespace dorvane::writes {

using client::JSONValue;

namespace {

JSONValue::Object object(std::initializer_list<std::pair<const std::string, JSONValue>> members)
{
    return JSONValue::Object(members);
}

const std::string* textAt(const JSONValue& value, std::initializer_list<std::string_view> keys)
{
    const JSONValue* found = value.path(keys);
    return found ? found->string() : nullptr;
}

} // namespace

std::string_view MutationService::rawValue(PropagationPolicy policy)
{
    switch (policy) {
    case PropagationPolicy::foreground: return "Foreground";
    case PropagationPolicy::orphan: return "Orphan";
    case PropagationPolicy::background: break;
    }
    return "Background";
}

std::optional<MutationService::PropagationPolicy> MutationService::propagationPolicyFromRaw(std::string_view raw)
{
    for (PropagationPolicy policy : allPropagationPolicies)
        if (rawValue(policy) == raw)
            return policy;
    return std::nullopt;
}

JSONValue MutationService::Preconditions::toJSON() const
{
    JSONValue::Object members{{"uid", uid}};
    if (resourceVersion)
        members.emplace("resourceVersion", *resourceVersion);
    return members;
}

MutationService::MutationError MutationService::MutationError::malformedCronJob()
{
    return MutationError(Kind::malformedCronJob,
                         "The CronJob is missing fields needed to build a Job (name, uid, or jobTemplate).");
}

std::string MutationService::objectPath(const client::ResourceKind& kind,
                                        const std::optional<std::string>& namespaceName, std::string_view name)
{
    std::string root = kind.groupVersionPath();
    try {
        client::ApiPath path(root);
        if (kind.namespaced && namespaceName)
            path.segment("namespaces").segment(*namespaceName);
        path.segment(kind.resource).segment(name);
        return path.text();
    } catch (const std::invalid_argument&) {
        std::string shown = kind.collectionPath(kind.namespaced ? namespaceName : std::nullopt);
        throw client::DynamicClientError::badURL(shown + "/" + std::string(name));
    }
}

void MutationService::requireIdentity(const std::optional<std::string>& uid,
                                      const std::optional<std::string>* resourceVersion)
{
    const bool uidMissing = !uid || uid->empty();
    const bool versionMissing = resourceVersion && (!*resourceVersion || (*resourceVersion)->empty());
    if (uidMissing || versionMissing)
        throw client::DynamicClientError::conflict(std::string(identityMissingText));
}

JSONValue MutationService::deleteBody(const std::string& uid, PropagationPolicy policy,
                                      std::optional<std::int64_t> gracePeriodSeconds)
{
    JSONValue::Object body{{"propagationPolicy", std::string(rawValue(policy))},
                           {"preconditions", Preconditions{uid, std::nullopt}.toJSON()}};
    if (gracePeriodSeconds)
        body.emplace("gracePeriodSeconds", *gracePeriodSeconds);
    return body;
}

JSONValue MutationService::scaleBody(std::int64_t replicas)
{
    return object({{"spec", object({{"replicas", replicas}})}});
}

JSONValue MutationService::restartBody(const std::string& restartedAt)
{
    return object({{"spec", object({{"template", object({{"metadata",
        object({{"annotations", object({{"kubectl.kubernetes.io/restartedAt", restartedAt}})}})}})}})}});
}

JSONValue MutationService::suspendBody(bool suspend)
{
    return object({{"spec", object({{"suspend", suspend}})}});
}

JSONValue MutationService::cordonPatch(const std::string& nodeUID, bool unschedulable)
{
    return JSONValue::Array{
        object({{"op", "test"}, {"path", "/metadata/uid"}, {"value", nodeUID}}),
        object({{"op", "add"}, {"path", "/spec/unschedulable"}, {"value", unschedulable}}),
    };
}

JSONValue MutationService::taintPatch(const std::vector<NodeTaint>& taints, const std::string& resourceVersion)
{
    JSONValue list = nullptr;
    if (!taints.empty()) {
        JSONValue::Array items;
        for (const auto& taint : taints) {
            JSONValue::Object item{{"key", taint.key}, {"effect", taint.effect}};
            if (taint.value && !taint.value->empty())
                item.emplace("value", *taint.value);
            if (taint.timeAdded)
                item.emplace("timeAdded", *taint.timeAdded);
            items.push_back(std::move(item));
        }
        list = std::move(items);
    }
    return object({{"metadata", object({{"resourceVersion", resourceVersion}})},
                   {"spec", object({{"taints", std::move(list)}})}});
}

JSONValue MutationService::metadataPatch(
    const std::optional<std::map<std::string, std::optional<std::string>>>& labels,
    const std::optional<std::map<std::string, std::optional<std::string>>>& annotations)
{
    auto mapObject = [](const std::map<std::string, std::optional<std::string>>& map) {
        JSONValue::Object members;
        for (const auto& [key, value] : map)
            members.emplace(key, value ? JSONValue(*value) : JSONValue(nullptr));
        return members;
    };
    JSONValue::Object metadata;
    if (labels)
        metadata.emplace("labels", mapObject(*labels));
    if (annotations)
        metadata.emplace("annotations", mapObject(*annotations));
    return object({{"metadata", std::move(metadata)}});
}

JSONValue MutationService::evictionBody(const std::string& namespaceName, const std::string& name,
                                        const std::optional<std::string>& uid,
                                        const std::optional<std::string>& resourceVersion,
                                        std::optional<std::int64_t> gracePeriodSeconds)
{
    requireIdentity(uid, &resourceVersion);
    JSONValue::Object deleteOptions{{"preconditions", Preconditions{*uid, resourceVersion}.toJSON()}};
    if (gracePeriodSeconds)
        deleteOptions.emplace("gracePeriodSeconds", *gracePeriodSeconds);
    return object({
        {"apiVersion", "policy/v1"},
        {"kind", "Eviction"},
        {"metadata", object({{"name", name}, {"namespace", namespaceName}})},
        {"deleteOptions", std::move(deleteOptions)},
    });
}

JSONValue MutationService::finalizerRemovalPatch(const std::vector<std::string>& remaining, const std::string& uid,
                                                 const std::string& resourceVersion)
{
    JSONValue::Array finalizers(remaining.begin(), remaining.end());
    return JSONValue::Array{
        object({{"op", "test"}, {"path", "/metadata/uid"}, {"value", uid}}),
        object({{"op", "test"}, {"path", "/metadata/resourceVersion"}, {"value", resourceVersion}}),
        object({{"op", "replace"}, {"path", "/metadata/finalizers"}, {"value", std::move(finalizers)}}),
    };
}

JSONValue MutationService::annotationPatchAtUID(const std::string& uid, const std::string& key,
                                                const std::string& value)
{
    JSONValue patch = metadataPatch(std::nullopt, std::map<std::string, std::optional<std::string>>{{key, value}});
    JSONValue::Object metadata = *patch.member("metadata")->object();
    metadata.emplace("uid", uid);
    return object({{"metadata", std::move(metadata)}});
}

JSONValue MutationService::jobFromCronJob(const JSONValue& cronJob, const std::string& jobName)
{
    const std::string* namespaceName = textAt(cronJob, {"metadata", "namespace"});
    const std::string* name = textAt(cronJob, {"metadata", "name"});
    const std::string* uid = textAt(cronJob, {"metadata", "uid"});
    const JSONValue* jobTemplate = cronJob.path({"spec", "jobTemplate"});
    if (!cronJob.object() || !namespaceName || !name || !uid || !jobTemplate)
        throw MutationError::malformedCronJob();

    const JSONValue* templateMetadata = jobTemplate->member("metadata");
    if (templateMetadata && !templateMetadata->object())
        templateMetadata = nullptr;
    JSONValue::Object annotations;
    if (templateMetadata) {
        if (const JSONValue* given = templateMetadata->member("annotations"); given && given->object())
            annotations = *given->object();
    }
    annotations.insert_or_assign("cronjob.kubernetes.io/instantiate", JSONValue("manual"));

    JSONValue::Object metadata{
        {"name", jobName},
        {"namespace", *namespaceName},
        {"annotations", std::move(annotations)},
        {"ownerReferences", JSONValue::Array{object({{"apiVersion", "batch/v1"},
                                                     {"kind", "CronJob"},
                                                     {"name", *name},
                                                     {"uid", *uid},
                                                     {"controller", true}})}},
    };
    if (templateMetadata) {
        if (const JSONValue* labels = templateMetadata->member("labels"))
            metadata.emplace("labels", *labels);
    }
    const JSONValue* spec = jobTemplate->member("spec");
    return object({{"apiVersion", "batch/v1"},
                   {"kind", "Job"},
                   {"metadata", std::move(metadata)},
                   {"spec", spec ? *spec : JSONValue(JSONValue::Object{})}});
}

std::string MutationService::restartTimestampNow()
{
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

boost::asio::awaitable<MutationService::Warnings> MutationService::deleteObject(
    client::DynamicClient client, client::ResourceKind kind, std::optional<std::string> namespaceName,
    std::string name, std::optional<std::string> uid, PropagationPolicy policy,
    std::optional<std::int64_t> gracePeriodSeconds)
{
    requireIdentity(uid);
    const std::string path = objectPath(kind, namespaceName, name);
    const std::string body = deleteBody(*uid, policy, gracePeriodSeconds).serialized();
    auto result = co_await client.remove(path, {}, body);
    co_return std::move(result.warnings);
}

boost::asio::awaitable<MutationService::Warnings> MutationService::scale(client::DynamicClient client,
                                                                         client::ResourceKind kind,
                                                                         std::optional<std::string> namespaceName,
                                                                         std::string name, std::int64_t replicas)
{
    const std::string path = objectPath(kind, namespaceName, name) + "/scale";
    auto result = co_await client.patch(path, {}, client::PatchKind::merge, scaleBody(replicas).serialized());
    co_return std::move(result.warnings);
}

boost::asio::awaitable<MutationService::Warnings> MutationService::rolloutRestart(
    client::DynamicClient client, client::ResourceKind kind, std::optional<std::string> namespaceName,
    std::string name)
{
    const std::string path = objectPath(kind, namespaceName, name);
    const std::string body = restartBody(restartTimestampNow()).serialized();
    auto result = co_await client.patch(path, {}, client::PatchKind::strategicMerge, body);
    co_return std::move(result.warnings);
}

boost::asio::awaitable<MutationService::Warnings> MutationService::setSuspended(
    client::DynamicClient client, client::ResourceKind kind, std::optional<std::string> namespaceName,
    std::string name, bool suspend)
{
    const std::string path = objectPath(kind, namespaceName, name);
    auto result = co_await client.patch(path, {}, client::PatchKind::merge, suspendBody(suspend).serialized());
    co_return std::move(result.warnings);
}

std::string MutationService::nodePath(std::string_view nodeName)
{
    static const client::ResourceKind nodes{"", "v1", "nodes", "Node", "node", false, {}, {}, {}};
    return objectPath(nodes, std::nullopt, nodeName);
}

boost::asio::awaitable<MutationService::Warnings> MutationService::cordon(client::DynamicClient client,
                                                                          std::string nodeName, std::string nodeUID,
                                                                          bool unschedulable)
{
    const std::string path = nodePath(nodeName);
    const std::string body = cordonPatch(nodeUID, unschedulable).serialized();
    auto result = co_await client.patch(path, {}, client::PatchKind::jsonPatch, body);
    co_return std::move(result.warnings);
}

boost::asio::awaitable<MutationService::Warnings> MutationService::setTaints(client::DynamicClient client,
                                                                             std::string nodeName,
                                                                             std::vector<NodeTaint> taints,
                                                                             std::string resourceVersion)
{
    const std::string path = nodePath(nodeName);
    const std::string body = taintPatch(taints, resourceVersion).serialized();
    auto result = co_await client.patch(path, {}, client::PatchKind::strategicMerge, body);
    co_return std::move(result.warnings);
}

boost::asio::awaitable<MutationService::Warnings> MutationService::patchMetadata(
    client::DynamicClient client, client::ResourceKind kind, std::optional<std::string> namespaceName,
    std::string name, std::optional<std::map<std::string, std::optional<std::string>>> labels,
    std::optional<std::map<std::string, std::optional<std::string>>> annotations)
{
    const std::string path = objectPath(kind, namespaceName, name);
    const std::string body = metadataPatch(labels, annotations).serialized();
    auto result = co_await client.patch(path, {}, client::PatchKind::merge, body);
    co_return std::move(result.warnings);
}

boost::asio::awaitable<MutationService::Warnings> MutationService::annotateAtUID(
    client::DynamicClient client, client::ResourceKind kind, std::optional<std::string> namespaceName,
    std::string name, std::optional<std::string> uid, std::string key, std::string value)
{
    requireIdentity(uid);
    const std::string path = objectPath(kind, namespaceName, name);
    const std::string body = annotationPatchAtUID(*uid, key, value).serialized();
    auto result = co_await client.patch(path, {}, client::PatchKind::merge, body);
    co_return std::move(result.warnings);
}

boost::asio::awaitable<MutationService::Warnings> MutationService::removeFinalizers(
    client::DynamicClient client, client::ResourceKind kind, std::optional<std::string> namespaceName,
    std::string name, std::vector<std::string> remaining, std::optional<std::string> uid,
    std::optional<std::string> resourceVersion)
{
    requireIdentity(uid, &resourceVersion);
    const std::string path = objectPath(kind, namespaceName, name);
    const std::string body = finalizerRemovalPatch(remaining, *uid, *resourceVersion).serialized();
    auto result = co_await client.patch(path, {}, client::PatchKind::jsonPatch, body);
    co_return std::move(result.warnings);
}

boost::asio::awaitable<MutationService::Warnings> MutationService::replaceObject(
    client::DynamicClient client, client::ResourceKind kind, std::optional<std::string> namespaceName,
    std::string name, std::string yaml)
{
    const std::string path = objectPath(kind, namespaceName, name);
    auto result = co_await client.put(path, {}, "application/yaml", std::move(yaml));
    co_return std::move(result.warnings);
}

boost::asio::awaitable<MutationService::Warnings> MutationService::evictPod(
    client::DynamicClient client, std::string namespaceName, std::string name, std::optional<std::string> uid,
    std::optional<std::string> resourceVersion, std::optional<std::int64_t> gracePeriodSeconds)
{
    static const client::ResourceKind pods{"", "v1", "pods", "Pod", "pod", true, {}, {}, {}};
    const std::string body = evictionBody(namespaceName, name, uid, resourceVersion, gracePeriodSeconds).serialized();
    const std::string path = objectPath(pods, namespaceName, name) + "/eviction";
    auto result = co_await client.post(path, {}, "application/json", body);
    co_return std::move(result.warnings);
}

boost::asio::awaitable<MutationService::Warnings> MutationService::createJobFromCronJob(
    client::JSONValue cronJob, client::ResourceKind cronJobKind, std::string jobName, client::DynamicClient client)
{
    const JSONValue job = jobFromCronJob(cronJob, jobName);
    const std::string& namespaceName = *textAt(cronJob, {"metadata", "namespace"});
    std::string path;
    try {
        path = client::ApiPath(cronJobKind.groupVersionPath()).segment("namespaces").segment(namespaceName)
                   .segment("jobs").text();
    } catch (const std::invalid_argument&) {
        throw client::DynamicClientError::badURL(cronJobKind.groupVersionPath() + "/namespaces/" + namespaceName +
                                                 "/jobs");
    }
    auto result = co_await client.post(path, {}, "application/json", job.serialized());
    co_return std::move(result.warnings);
}

std::vector<MutationService::NodeTaint> MutationService::nodeTaints(const JSONValue& node)
{
    std::vector<NodeTaint> taints;
    const JSONValue* list = node.path({"spec", "taints"});
    if (!list || !list->array())
        return taints;
    for (const JSONValue& entry : *list->array()) {
        const std::string* key = textAt(entry, {"key"});
        const std::string* effect = textAt(entry, {"effect"});
        if (!entry.object() || !key || !effect)
            continue;
        NodeTaint taint{*key, std::nullopt, *effect, std::nullopt};
        if (const std::string* value = textAt(entry, {"value"}))
            taint.value = *value;
        if (const std::string* added = textAt(entry, {"timeAdded"}))
            taint.timeAdded = *added;
        taints.push_back(std::move(taint));
    }
    return taints;
}

} // namespace dorvane::writes
