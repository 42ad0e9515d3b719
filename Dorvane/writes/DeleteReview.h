// The state and rules of the delete form: propagation, grace override, the dependents scan, the typed
// name the guarded level asks for, and the delete itself, sent with the UID the form opened with and
// only while the session still holds the client the user reviewed.
#pragma once

#include "Dorvane/client/ResourceKind.h"
#include "Dorvane/session/SafetyLevel.h"
#include "Dorvane/writes/CascadePreview.h"
#include "Dorvane/writes/MutationService.h"
#include "Platform/async/OwnedTasks.h"
#include "Platform/async/Signal.h"
#include "Platform/async/WeakOwner.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace dorvane {
class ClusterSession;
}

namespace dorvane::client {
class DynamicClient;
}

namespace dorvane::writes {

class DeleteReview {
public:
    using PropagationPolicy = MutationService::PropagationPolicy;

    struct Phase {
        enum class Kind { form, deleting, done, failed };
        Kind kind = Kind::form;
        std::vector<std::string> warnings; // done
        std::string message;               // failed
    };

    static constexpr int maximumGraceSeconds = 3600;

    // The rules, pure.
    static bool isNamespacesKind(const client::ResourceKind& kind);
    static bool dependentsScanApplies(const client::ResourceKind& kind, const std::optional<std::string>& namespaceName,
                                      const std::optional<std::string>& uid);
    static bool requiresTypedName(SafetyLevel level, const std::optional<std::string>& namespaceName,
                                  const std::optional<CascadePreview::Result>& cascade);
    /// Canonically equivalent texts (NFC) are equal; nothing is trimmed or folded.
    static bool typedNameMatches(std::string_view typed, std::string_view name);
    static std::string propagationHelp(PropagationPolicy policy);
    static std::string graceText(bool overrideGrace, int seconds);
    /// The dependents area's text; empty when there is nothing to show.
    static std::string dependentsSummary(bool scanning, const std::optional<CascadePreview::Result>& cascade,
                                         PropagationPolicy policy);

    /// Main thread only. `reviewedClient` is the session's client at this moment.
    DeleteReview(std::shared_ptr<ClusterSession> session, client::ResourceKind kind,
                 std::optional<std::string> namespaceName, std::string name, std::optional<std::string> uid);
    ~DeleteReview();
    DeleteReview(const DeleteReview&) = delete;
    DeleteReview& operator=(const DeleteReview&) = delete;

    const client::ResourceKind& kind() const { return kind_; }
    const std::optional<std::string>& namespaceName() const { return namespace_; }
    const std::string& name() const { return name_; }
    const std::optional<std::string>& uid() const { return uid_; }
    const std::shared_ptr<ClusterSession>& session() const { return session_; }

    PropagationPolicy propagation() const;
    bool overrideGrace() const;
    int graceSeconds() const;
    const Phase& phase() const;
    const std::optional<CascadePreview::Result>& cascade() const;
    bool cascadeScanning() const;
    const std::string& typedName() const;

    void setPropagation(PropagationPolicy policy);
    void setOverrideGrace(bool on);
    void setGraceSeconds(int seconds);
    void setTypedName(std::string typed);

    bool dependentsScanApplies() const;
    bool requiresTypedName() const;
    bool isAwaitingScan() const;
    bool connectionChanged() const;
    bool isDeleteDisabled() const;
    std::string kubectlCommand() const;
    /// "Delete Deployment?"
    std::string title() const;
    /// "apps/v1 · shop"
    std::string identityLine() const;
    std::string typedNamePrompt() const;
    std::string typedNamePlaceholder() const;

    /// The scan started when the form opens belongs to the review (`owned`) and ends with it; a retry
    /// runs to its end.
    void scanDependents(bool owned);
    void performDelete();

    /// After any state change.
    async::Signal<void()> changed;
    /// The delete succeeded without warnings: the form closes.
    async::Signal<void()> closeRequested;

    struct State;

private:
    std::shared_ptr<ClusterSession> session_;
    client::ResourceKind kind_;
    std::optional<std::string> namespace_;
    std::string name_;
    std::optional<std::string> uid_;
    std::shared_ptr<State> state_;
    async::OwnerAnchor<DeleteReview> anchor_{*this};
    async::OwnedTasks tasks_; // last: the owned scan ends first
};

} // namespace dorvane::writes
