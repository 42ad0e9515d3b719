#include "Dorvane/workspaces/PaneEditorModel.h"

#include "Dorvane/workspaces/KindPickerRanking.h"

#include <algorithm>

namespace dorvane::workspaces {

const client::ResourceKind* catalogKind(const std::vector<client::ResourceKind>& catalog, const std::string& kindID)
{
    const auto found =
        std::find_if(catalog.begin(), catalog.end(), [&](const client::ResourceKind& k) { return k.id() == kindID; });
    return found == catalog.end() ? nullptr : &*found;
}

PaneEditorModel::PaneEditorModel(Workspace workspace) : draft_(std::move(workspace))
{
    if (!draft_.panes.empty())
        selection_ = draft_.panes.front().id;
}

WorkspacePane* PaneEditorModel::selectedPane()
{
    if (!selection_)
        return nullptr;
    const auto found = std::find_if(draft_.panes.begin(), draft_.panes.end(),
                                    [&](const WorkspacePane& p) { return p.id == *selection_; });
    return found == draft_.panes.end() ? nullptr : &*found;
}

void PaneEditorModel::addPane(const Catalog& catalog)
{
    std::string kindID = "pods";
    if (!catalogKind(catalog, "pods")) {
        const auto first = std::find_if(catalog.begin(), catalog.end(), KindPickerRanking::listsAndWatches);
        if (first != catalog.end())
            kindID = first->id();
    }
    WorkspacePane pane;
    pane.kindID = std::move(kindID);
    selection_ = pane.id;
    draft_.panes.push_back(std::move(pane));
}

void PaneEditorModel::removeSelectedPane()
{
    if (!selection_)
        return;
    auto& panes = draft_.panes;
    const auto found =
        std::find_if(panes.begin(), panes.end(), [&](const WorkspacePane& p) { return p.id == *selection_; });
    if (found == panes.end())
        return;
    const auto position = std::size_t(found - panes.begin());
    panes.erase(found);
    if (position < panes.size())
        selection_ = panes[position].id;
    else if (!panes.empty())
        selection_ = panes.back().id;
    else
        selection_.reset();
}

void PaneEditorModel::deletePanes(const std::set<std::size_t>& positions)
{
    auto& panes = draft_.panes;
    for (auto position = positions.rbegin(); position != positions.rend(); ++position)
        if (*position < panes.size())
            panes.erase(panes.begin() + std::ptrdiff_t(*position));
    if (!selection_ || selectedPane())
        return;
    if (panes.empty())
        selection_.reset();
    else
        selection_ = panes.front().id;
}

void PaneEditorModel::movePanes(const std::set<std::size_t>& positions, std::size_t destination)
{
    auto& panes = draft_.panes;
    std::vector<WorkspacePane> moving;
    std::vector<WorkspacePane> staying;
    std::size_t insertAt = 0;
    for (std::size_t i = 0; i < panes.size(); ++i) {
        if (positions.count(i)) {
            moving.push_back(std::move(panes[i]));
        } else {
            if (i < destination)
                ++insertAt;
            staying.push_back(std::move(panes[i]));
        }
    }
    staying.insert(staying.begin() + std::ptrdiff_t(insertAt), std::make_move_iterator(moving.begin()),
                   std::make_move_iterator(moving.end()));
    panes = std::move(staying);
}

std::string PaneEditorModel::paneCountText() const
{
    const auto count = draft_.panes.size();
    return std::to_string(count) + (count == 1 ? " pane" : " panes");
}

std::string PaneEditorModel::rowTitle(const WorkspacePane& pane, const Catalog& catalog)
{
    if (pane.title)
        return *pane.title;
    if (const auto* kind = catalogKind(catalog, pane.kindID))
        return kind->kind;
    return pane.kindID;
}

std::string PaneEditorModel::rowScope(const WorkspacePane& pane, const Catalog& catalog)
{
    const auto* kind = catalogKind(catalog, pane.kindID);
    if (kind && !kind->namespaced)
        return "cluster";
    return pane.namespaceName.value_or("all namespaces");
}

std::vector<std::string> PaneEditorModel::namespaceOptions(std::vector<std::string> sessionNamespaces,
                                                           const std::optional<std::string>& current)
{
    if (current && !current->empty())
        sessionNamespaces.push_back(*current);
    std::sort(sessionNamespaces.begin(), sessionNamespaces.end());
    sessionNamespaces.erase(std::unique(sessionNamespaces.begin(), sessionNamespaces.end()), sessionNamespaces.end());
    return sessionNamespaces;
}

std::optional<std::string> PaneEditorModel::optionalText(const std::string& typed)
{
    if (typed.empty())
        return std::nullopt;
    return typed;
}

std::string PaneEditorModel::noSelectionText() const
{
    return draft_.panes.empty() ? "Add a pane with the + button to start building this workspace."
                                : "Select a pane on the left to edit it.";
}

} // namespace dorvane::workspaces
