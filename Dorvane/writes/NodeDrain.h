// The planning layer of a node drain: the pods bound to a node as one strictly checked listing, the
// facts of each pod that decide how a drain treats it, the first-match disposition rule, the
// policy/v1 Eviction body, the message of a Status answer and the kubectl text shown for it.
#pragma once

#include "Dorvane/client/JSONValue.h"

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dorvane::client {
class DynamicClient;
}

namespace dorvane::writes {

class NodeDrain {
public:
    struct PodFacts {
        std::string namespaceName;
        std::string name;
        std::string uid;
        std::string resourceVersion;
        bool isMirror = false;
        bool isDaemonSet = false;
        bool isUnmanaged = false;
        bool isTerminating = false;
        bool hasLocalStorage = false;
        bool operator==(const PodFacts&) const = default;
        /// Equal in what decides a drain: identity and the kind of pod, not its version or termination.
        bool sameRequirements(const PodFacts& other) const;
    };

    struct Options {
        bool ignoreDaemonSets = true;
        bool deleteEmptyDirData = false;
        bool force = false;
        std::optional<std::int64_t> gracePeriodSeconds;
        bool operator==(const Options&) const = default;
    };

    enum class Disposition { evict, waitForTermination, skipMirror, skipDaemonSet, blockedDaemonSet, blockedEmptyDir,
                             blockedUnmanaged };
    static bool isBlocked(Disposition disposition);
    static bool isSkipped(Disposition disposition);
    static bool drains(Disposition disposition);

    // The listing's refusals, as the client's conflict error.
    static constexpr std::string_view incompleteList = "Pod list is incomplete. Reload the drain plan.";
    static constexpr std::string_view invalidList = "Invalid pod list. Reload the drain plan.";
    static constexpr std::string_view unidentifiedPod = "A pod could not be identified. Reload the drain plan.";
    static constexpr std::string_view invalidContinuation = "Invalid pod list continuation. Reload the drain plan.";
    static constexpr std::string_view endlessList = "Pod list pagination did not complete.";
    static constexpr std::string_view duplicateIdentities = "Pod list contains duplicate identities. Reload the drain plan.";

    /// Every pod bound to the node, all pages checked, or a failure and nothing.
    static boost::asio::awaitable<std::vector<PodFacts>> listPodsOnNode(client::DynamicClient client, std::string nodeName);
    static std::optional<PodFacts> podFacts(const client::JSONValue& pod);
    static Disposition disposition(const PodFacts& facts, const Options& options);
    /// The "message" of a Status body, else the text as it is.
    static std::string serverMessage(std::string_view text);
    /// "kubectl drain <node> --ignore-daemonsets …", the node name shell-quoted where it needs it.
    static std::string kubectlCommand(std::string_view nodeName, const Options& options);
};

} // namespace dorvane::writes
