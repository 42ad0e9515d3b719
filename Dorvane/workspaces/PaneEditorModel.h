// The pane editor's working copy of a workspace: panes added, removed, reordered and edited by id,
// and the texts of its pane list and form. Only the panes change; nothing leaves it but through
// the window's save.
#pragma once

#include "Dorvane/client/ResourceKind.h"
#include "Dorvane/workspaces/Workspace.h"

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace dorvane::workspaces {

class PaneEditorModel {
public:
    using Catalog = std::vector<client::ResourceKind>;

    /// Selects the first pane, if any.
    explicit PaneEditorModel(Workspace workspace);

    const Workspace& draft() const { return draft_; }
    const std::optional<WorkspaceID>& selection() const { return selection_; }
    void select(std::optional<WorkspaceID> id) { selection_ = id; }
    /// The selected pane of the draft, when the selection names one.
    WorkspacePane* selectedPane();

    /// Appends a pane of core pods (else the catalogue's first listable and watchable kind) and selects it.
    void addPane(const Catalog& catalog);
    /// Removes the selected pane and selects the one that followed it, else the new last one.
    void removeSelectedPane();
    /// Removes the panes at `positions`; a selection that went moves to the first pane.
    void deletePanes(const std::set<std::size_t>& positions);
    /// Moves the panes at `positions`, in their order, to before `destination` of the list as it was.
    void movePanes(const std::set<std::size_t>& positions, std::size_t destination);

    /// "0 panes", "1 pane", "3 panes".
    std::string paneCountText() const;
    /// The texts of a pane's row in the list: its title and its scope.
    static std::string rowTitle(const WorkspacePane& pane, const Catalog& catalog);
    static std::string rowScope(const WorkspacePane& pane, const Catalog& catalog);
    /// The namespaces the picker offers for a pane: the session's, plus the pane's own, sorted by code.
    static std::vector<std::string> namespaceOptions(std::vector<std::string> sessionNamespaces,
                                                     const std::optional<std::string>& current);
    /// A form field's text written to an optional value: empty means absent, anything else as typed.
    static std::optional<std::string> optionalText(const std::string& typed);
    /// The detail area's hint when no pane is selected.
    std::string noSelectionText() const;

private:
    Workspace draft_;
    std::optional<WorkspaceID> selection_;
};

const client::ResourceKind* catalogKind(const std::vector<client::ResourceKind>& catalog, const std::string& kindID);

} // namespace dorvane::workspaces
