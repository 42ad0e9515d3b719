// The state of one object's YAML tab: the text shown, the editor's draft, the PUT of the draft, and
// a write conflict with its re-apply onto the live version.
//
// Main thread only. The tab asks for no confirmation and checks no rights: the server's
// authorization decides, and the only precondition is the resourceVersion inside the draft. A write
// under way is never cancelled; its result is dropped once the model is gone.
#pragma once

#include "Dorvane/client/JSONValue.h"
#include "Dorvane/client/ResourceKind.h"
#include "Dorvane/watch/RowItem.h"
#include "Dorvane/writes/WriteOutcome.h"
#include "Dorvane/yaml/ConflictState.h"
#include "Platform/async/Signal.h"
#include "Platform/async/WeakOwner.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dorvane {

class ClusterSession;

namespace editing {

class YAMLTabModel {
public:
    static constexpr std::string_view loadingText = "Loading\u2026";
    static constexpr std::string_view saveErrorPrefix = "Could not save: ";
    static constexpr std::string_view reloadErrorPrefix = "The object changed on the server, and reloading it failed: ";

    YAMLTabModel(std::shared_ptr<ClusterSession> session, client::ResourceKind kind, watch::RowItem row,
                 std::optional<client::JSONValue> object, std::optional<std::string> rawJSON,
                 std::optional<std::string> fetchError);
    ~YAMLTabModel();
    YAMLTabModel(const YAMLTabModel&) = delete;
    YAMLTabModel& operator=(const YAMLTabModel&) = delete;

    /// A new load of the same object (the inspector reloaded it); the draft stays.
    void setLoaded(std::optional<client::JSONValue> object, std::optional<std::string> rawJSON,
                   std::optional<std::string> fetchError);

    const client::ResourceKind& kind() const;
    /// The object's path: the kind's collection path (with the row's namespace when namespaced), then
    /// the row's name; the client's badURL error when either is not one path segment.
    std::string objectPath() const;

    /// The text of the read-only view and of Copy.
    const std::string& yamlText() const;
    bool canEdit() const;

    bool showManagedFields() const;
    void setShowManagedFields(bool show);
    /// Whether the kind's values are masked until revealed (core Secrets).
    bool masksValues() const;
    bool valuesRevealed() const;
    void setValuesRevealed(bool revealed);

    bool editing() const;
    const std::string& draft() const;
    /// The last PUT's, or the reload's after a conflict; its failure text carries the prefix shown.
    const writes::WriteOutcome& outcome() const;
    bool saving() const;
    const std::optional<ConflictState>& conflict() const;
    /// Editing with a draft that differs from the text the editor started with.
    bool hasUnsavedDraft() const;

    void beginEditing();
    void cancelEditing();
    void setDraft(std::string draft);
    /// PUT of the draft as application/yaml; nothing while not connected or already saving.
    void save();
    /// PUT of the draft with the conflict's live resourceVersion.
    void reapply();
    void discardEdits();
    void keepEditing();
    void dismissWarnings();

    /// After any state above changed.
    async::Signal<void()> changed;

    struct State;

private:
    void refreshText();

    std::shared_ptr<ClusterSession> session_;
    std::shared_ptr<State> state_; // held weakly by a write under way
    async::OwnerAnchor<YAMLTabModel> anchor_{*this};
};

} // namespace editing
} // namespace dorvane
