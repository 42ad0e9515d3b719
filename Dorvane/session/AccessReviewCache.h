// What the signed-in identity may do, namespace by namespace, as the API server's rules review
// reports it; views ask it before they offer an action.
#pragma once

#include "Dorvane/client/DynamicClient.h"
#include "Dorvane/client/ResourceKind.h"
#include "Dorvane/session/AccessReviewCacheWire.h"
#include "Platform/async/Signal.h"

#include <boost/asio/awaitable.hpp>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace dorvane {

/// Main thread only; one per cluster session, emptied (never replaced) when the session binds.
class AccessReviewCache {
public:
    using RulesByNamespace = std::map<std::string, std::vector<ResourceRule>, std::less<>>;
    using NamespaceSet = std::set<std::string, std::less<>>;

    static constexpr std::string_view reviewPath = "/apis/authorization.k8s.io/v1/selfsubjectrulesreviews";

    AccessReviewCache() = default;
    AccessReviewCache(const AccessReviewCache&) = delete;
    AccessReviewCache& operator=(const AccessReviewCache&) = delete;

    /// True (allowed), false (denied) or none (undecided: nothing known for the namespace, or no
    /// rule matched an incomplete review). Only a definite denial should disable an action.
    std::optional<bool> allows(std::string_view verb, const client::ResourceKind& kind,
                               std::string_view namespaceName) const;

    /// Sends one rules review for the namespace and stores its resource rules. Never throws:
    /// failures are logged and store nothing. A cancelled review stores and logs nothing, and
    /// touches the cache no more once it resumes, so the owner may cancel it and go.
    boost::asio::awaitable<void> review(std::string namespaceName, client::DynamicClient client);

    const RulesByNamespace& rulesByNamespace() const { return rulesByNamespace_; }
    const NamespaceSet& incompleteNamespaces() const { return incompleteNamespaces_; }
    /// Assigning an equal value notifies nobody. The session resets the cache with empty values.
    void setRulesByNamespace(RulesByNamespace rules);
    void setIncompleteNamespaces(NamespaceSet namespaces);

    /// Emitted on the main thread after either property changed.
    async::Signal<void()> changed;

private:
    RulesByNamespace rulesByNamespace_;
    NamespaceSet incompleteNamespaces_;
};

} // namespace dorvane
