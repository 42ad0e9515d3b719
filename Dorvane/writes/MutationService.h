// What every cluster write of the user interface puts on the wire: the bodies, the identity guard,
// the one request of each write, the reader of a node's taints and the kubectl texts shown beside them.
#pragma once

#include "Dorvane/client/JSONValue.h"

#include <boost/asio/awaitable.hpp>

#include <array>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace dorvane::client {
class DynamicClient;
struct ResourceKind;
} // namespace dorvane::client

namespace dorvane::writes {

class MutationService {
public:
    using Warnings = std::vector<std::string>;

    enum class PropagationPolicy { background, foreground, orphan };
    static constexpr std::array<PropagationPolicy, 3> allPropagationPolicies{
        PropagationPolicy::background, PropagationPolicy::foreground, PropagationPolicy::orphan};
    /// "Background", "Foreground", "Orphan".
    static std::string_view rawValue(PropagationPolicy policy);
    /// Exact match only.
    static std::optional<PropagationPolicy> propagationPolicyFromRaw(std::string_view raw);

    struct Preconditions {
        std::string uid;
        std::optional<std::string> resourceVersion;
        client::JSONValue toJSON() const;
    };

    struct NodeTaint {
        std::string key;
        std::optional<std::string> value;
        std::string effect;
        std::optional<std::string> timeAdded; // as the server sent it, never parsed
        bool operator==(const NodeTaint&) const = default;
    };

    class MutationError : public std::runtime_error {
    public:
        enum class Kind { malformedCronJob };
        static MutationError malformedCronJob();
        Kind kind() const { return kind_; }
        std::string description() const { return what(); }
        bool operator==(const MutationError& other) const { return kind_ == other.kind_; }

    private:
        MutationError(Kind kind, const char* text) : std::runtime_error(text), kind_(kind) {}
        Kind kind_;
    };

    /// The text of the identity guard's refusal.
    static constexpr std::string_view identityMissingText =
        "Reload and review the object: its UID or resourceVersion is missing.";

    /// The kind's collection path (the namespace only for a namespaced kind), then the name. Namespace and
    /// name are checked to be single path segments (the client percent-encodes them), so a name holding "/"
    /// or ".." fails as badURL instead of reaching another object.
    static std::string objectPath(const client::ResourceKind& kind, const std::optional<std::string>& namespaceName,
                                  std::string_view name);

    /// "/api/v1/nodes/<name>", the name checked as objectPath checks it.
    static std::string nodePath(std::string_view nodeName);

    /// Throws the client's conflict error when the UID, or the resourceVersion where the write needs one, is
    /// absent or empty.
    static void requireIdentity(const std::optional<std::string>& uid,
                                const std::optional<std::string>* resourceVersion = nullptr);

    // Bodies.
    static client::JSONValue deleteBody(const std::string& uid, PropagationPolicy policy,
                                        std::optional<std::int64_t> gracePeriodSeconds);
    static client::JSONValue scaleBody(std::int64_t replicas);
    static client::JSONValue restartBody(const std::string& restartedAt);
    static client::JSONValue suspendBody(bool suspend);
    static client::JSONValue cordonPatch(const std::string& nodeUID, bool unschedulable);
    static client::JSONValue taintPatch(const std::vector<NodeTaint>& taints, const std::string& resourceVersion);
    static client::JSONValue metadataPatch(
        const std::optional<std::map<std::string, std::optional<std::string>>>& labels,
        const std::optional<std::map<std::string, std::optional<std::string>>>& annotations);
    /// The Eviction of one pod at exactly the UID and resourceVersion it was reviewed at; the identity
    /// guard's error when either is missing.
    static client::JSONValue evictionBody(const std::string& namespaceName, const std::string& name,
                                          const std::optional<std::string>& uid,
                                          const std::optional<std::string>& resourceVersion,
                                          std::optional<std::int64_t> gracePeriodSeconds);
    static client::JSONValue finalizerRemovalPatch(const std::vector<std::string>& remaining, const std::string& uid,
                                                   const std::string& resourceVersion);
    /// The merge patch of one annotation that also names the object's UID: the server cannot change a
    /// UID, so an object recreated under the same name since it was reviewed refuses the patch.
    static client::JSONValue annotationPatchAtUID(const std::string& uid, const std::string& key,
                                                  const std::string& value);
    /// The Job a manual run creates; MutationError::malformedCronJob when the CronJob lacks a text
    /// namespace, name or uid, or a jobTemplate. The template is copied as it is, integers exactly.
    static client::JSONValue jobFromCronJob(const client::JSONValue& cronJob, const std::string& jobName);

    /// Now in UTC, whole seconds: "2025-03-04T05:06:07Z".
    static std::string restartTimestampNow();

    // The writes: one request each, the server's warnings back; errors thrown unchanged.
    static boost::asio::awaitable<Warnings> deleteObject(client::DynamicClient client, client::ResourceKind kind,
                                                         std::optional<std::string> namespaceName, std::string name,
                                                         std::optional<std::string> uid, PropagationPolicy policy,
                                                         std::optional<std::int64_t> gracePeriodSeconds);
    static boost::asio::awaitable<Warnings> scale(client::DynamicClient client, client::ResourceKind kind,
                                                  std::optional<std::string> namespaceName, std::string name,
                                                  std::int64_t replicas);
    static boost::asio::awaitable<Warnings> rolloutRestart(client::DynamicClient client, client::ResourceKind kind,
                                                           std::optional<std::string> namespaceName, std::string name);
    static boost::asio::awaitable<Warnings> setSuspended(client::DynamicClient client, client::ResourceKind kind,
                                                         std::optional<std::string> namespaceName, std::string name,
                                                         bool suspend);
    static boost::asio::awaitable<Warnings> cordon(client::DynamicClient client, std::string nodeName,
                                                   std::string nodeUID, bool unschedulable);
    static boost::asio::awaitable<Warnings> setTaints(client::DynamicClient client, std::string nodeName,
                                                      std::vector<NodeTaint> taints, std::string resourceVersion);
    /// A merge patch of the keys set (a value) or removed (none) in each map given.
    static boost::asio::awaitable<Warnings> patchMetadata(
        client::DynamicClient client, client::ResourceKind kind, std::optional<std::string> namespaceName,
        std::string name, std::optional<std::map<std::string, std::optional<std::string>>> labels,
        std::optional<std::map<std::string, std::optional<std::string>>> annotations);
    /// annotationPatchAtUID as a merge patch; the identity guard's error without a UID.
    static boost::asio::awaitable<Warnings> annotateAtUID(client::DynamicClient client, client::ResourceKind kind,
                                                          std::optional<std::string> namespaceName, std::string name,
                                                          std::optional<std::string> uid, std::string key,
                                                          std::string value);
    /// finalizerRemovalPatch as a JSON patch; the identity guard's error without a UID or resourceVersion.
    static boost::asio::awaitable<Warnings> removeFinalizers(client::DynamicClient client, client::ResourceKind kind,
                                                             std::optional<std::string> namespaceName,
                                                             std::string name, std::vector<std::string> remaining,
                                                             std::optional<std::string> uid,
                                                             std::optional<std::string> resourceVersion);
    /// A PUT of the whole object as YAML text; the resourceVersion inside it is its only precondition.
    static boost::asio::awaitable<Warnings> replaceObject(client::DynamicClient client, client::ResourceKind kind,
                                                          std::optional<std::string> namespaceName, std::string name,
                                                          std::string yaml);
    /// The pod's eviction subresource, with evictionBody; the server refuses a replaced or changed pod.
    static boost::asio::awaitable<Warnings> evictPod(client::DynamicClient client, std::string namespaceName,
                                                     std::string name, std::optional<std::string> uid,
                                                     std::optional<std::string> resourceVersion,
                                                     std::optional<std::int64_t> gracePeriodSeconds);
    static boost::asio::awaitable<Warnings> createJobFromCronJob(client::JSONValue cronJob,
                                                                 client::ResourceKind cronJobKind, std::string jobName,
                                                                 client::DynamicClient client);

    /// The node's spec.taints in list order; entries without a text key and effect are skipped. Never fails.
    static std::vector<NodeTaint> nodeTaints(const client::JSONValue& node);

    // Command-line texts, for display and copying only. Every word taken from a cluster or a user is
    // shell-quoted when it needs it, so that a pasted command does what it says.
    static std::string rolloutRestartCommand(const client::ResourceKind& kind,
                                             const std::optional<std::string>& namespaceName, std::string_view name);
    static std::string createJobCommand(const std::optional<std::string>& namespaceName, std::string_view cronJobName,
                                        std::string_view jobName);
    static std::string cordonCommand(std::string_view nodeName, bool cordon);
    static std::vector<std::string> taintCommands(std::string_view nodeName, const std::vector<NodeTaint>& loaded,
                                                  const std::vector<NodeTaint>& edited);
    static std::string scaleCommand(const client::ResourceKind& kind, const std::optional<std::string>& namespaceName,
                                    std::string_view name, std::int64_t replicas);
    static std::string suspendCommand(const client::ResourceKind& kind, const std::optional<std::string>& namespaceName,
                                      std::string_view name, bool suspend);
    /// kubectl annotate cannot carry the UID the app's patch names, hence the example line first.
    static std::string annotateCommand(const client::ResourceKind& kind, const std::optional<std::string>& namespaceName,
                                       std::string_view name, std::string_view key, std::string_view value);
    /// `kubectl patch --type json` with the body as compact JSON, keys sorted: its tests carry the guard.
    static std::string jsonPatchCommand(const client::ResourceKind& kind, const std::optional<std::string>& namespaceName,
                                        std::string_view name, const client::JSONValue& body);
    static std::string deleteCommand(const client::ResourceKind& kind, const std::optional<std::string>& namespaceName,
                                     std::string_view name, PropagationPolicy policy,
                                     std::optional<std::int64_t> gracePeriodSeconds);

    /// The first line of a command that cannot carry the UID guard the app's own write carries.
    static constexpr std::string_view exampleOnlyLine = "# Example only: lacks the app's reviewed UID guard";
};

} // namespace dorvane::writes
