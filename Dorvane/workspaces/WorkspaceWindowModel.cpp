#include "Dorvane/workspaces/WorkspaceWindowModel.h"

#include "Dorvane/client/SpaceTrim.h"
#include "Dorvane/session/KubeConfigStore.h"
#include "Dorvane/workspaces/SpaceAndTabTrim.h"

namespace dorvane::workspaces {

WorkspaceWindowModel::WorkspaceWindowModel(SessionStore& sessions, WorkspaceStore& workspaces,
                                           WorkspaceID workspaceID, Actions actions)
    : sessions_(sessions), workspaces_(workspaces), workspaceID_(workspaceID), actions_(std::move(actions))
{
    storeConnection_ = workspaces_.userChanged.connect([this] {
        rebindIfNeeded();
        changed();
    });
    acquireSession();
}

WorkspaceWindowModel::~WorkspaceWindowModel()
{
    storeConnection_.disconnect();
    sessionConnections_.clear();
    lease_ = {};
}

std::optional<std::string> WorkspaceWindowModel::targetContext() const
{
    const auto shown = workspace();
    return KubeConfigStore::firstNonEmpty(shown ? shown->context : std::nullopt, sessions_.defaultContext());
}

bool WorkspaceWindowModel::presenting() const
{
    if (presentationOverride_)
        return *presentationOverride_;
    const auto shown = workspace();
    return shown && shown->presentation;
}

WorkspaceWindowModel::Content WorkspaceWindowModel::content() const
{
    const auto shown = workspace();
    if (!shown)
        return Content::unavailable;
    if (!lease_ || !boundContext_)
        return Content::noCluster;
    if (lease_->phase().kind() == ClusterSession::ConnectionPhase::Case::contextGone)
        return Content::contextGone;
    return shown->panes.empty() ? Content::noPanes : Content::panes;
}

std::string WorkspaceWindowModel::windowTitle() const
{
    const auto shown = workspace();
    return shown ? shown->name : "Workspace";
}

std::vector<std::string> WorkspaceWindowModel::rebindChoices() const
{
    std::vector<std::string> names;
    if (lease_)
        for (const auto& entry : lease_->contexts())
            names.push_back(entry.name);
    return names;
}

void WorkspaceWindowModel::acquireSession()
{
    if (lease_)
        return;
    const auto target = targetContext();
    if (!target)
        return;
    boundContext_ = target;
    lease_ = sessions_.acquire(*target);
    observeSession();
    sessionChanged();
}

void WorkspaceWindowModel::releaseSession()
{
    if (!boundContext_)
        return;
    sessionConnections_.clear();
    lease_ = {};
    boundContext_.reset();
    sessionChanged();
}

void WorkspaceWindowModel::rebindIfNeeded()
{
    if (deleting_ || targetContext() == boundContext_)
        return;
    releaseSession();
    acquireSession();
}

void WorkspaceWindowModel::observeSession()
{
    sessionConnections_.clear();
    if (!lease_)
        return;
    sessionConnections_.emplace_back(lease_->phaseChanged.connect([this] { changed(); }));
    sessionConnections_.emplace_back(lease_->contextsChanged.connect([this] { changed(); }));
}

void WorkspaceWindowModel::setPresentation(bool presenting)
{
    presentationOverride_ = presenting;
    auto shown = workspace();
    if (shown && !isBuiltIn()) {
        shown->presentation = presenting;
        noteWrite(workspaces_.save(*shown));
    }
    changed();
}

std::string WorkspaceWindowModel::copyNameSuggestion() const
{
    const auto shown = workspace();
    return (shown ? shown->name : std::string()) + " Copy";
}

bool WorkspaceWindowModel::canSaveCopy(std::string_view name) { return !trimSpacesAndTabs(name).empty(); }

std::optional<WorkspaceID> WorkspaceWindowModel::saveCopy(std::string_view name)
{
    const std::string trimmed(client::trimSpaceSeparators(name));
    const auto shown = workspace();
    if (trimmed.empty() || !shown)
        return std::nullopt;
    Workspace copy;
    copy.name = trimmed;
    copy.context = boundContext_;
    copy.panes = shown->panes;
    copy.presentation = shown->presentation;
    const WorkspaceID id = copy.id;
    workspaces_.append(std::move(copy));
    noteWrite(workspaces_.persist());
    if (actions_.openWorkspace)
        actions_.openWorkspace(id);
    return id;
}

void WorkspaceWindowModel::rebind(const std::string& context)
{
    auto shown = workspace();
    if (!shown || isBuiltIn())
        return;
    shown->context = context;
    noteWrite(workspaces_.save(*shown));
}

void WorkspaceWindowModel::savePanes(const Workspace& edited) { noteWrite(workspaces_.save(edited)); }

bool WorkspaceWindowModel::deleteWorkspace()
{
    // The window closes once the file says so: its share goes first, not to the default context
    // the binding would fall back to on the way.
    deleting_ = true;
    releaseSession();
    const auto failure = workspaces_.deleteWorkspace(workspaceID_);
    noteWrite(failure);
    deleting_ = false;
    if (!failure)
        return true;
    rebindIfNeeded();
    return false;
}

void WorkspaceWindowModel::activateRow(const client::ResourceKind& kind, const watch::RowItem& row)
{
    if (!boundContext_)
        return;
    // The window first: a cluster window takes up the selections recorded while it is there.
    if (actions_.openClusterWindow)
        actions_.openClusterWindow(*boundContext_);
    if (lease_)
        lease_->openObject(kind.id(), row.namespaceName, row.id, row.name);
}

void WorkspaceWindowModel::noteWrite(const WorkspaceStore::PersistResult& result)
{
    if (result == saveFailure_)
        return;
    saveFailure_ = result;
    changed();
}

std::vector<std::string> WorkspaceWindowModel::notices() const
{
    std::vector<std::string> texts;
    if (const auto& problem = workspaces_.loadProblem())
        texts.push_back(*problem);
    if (saveFailure_)
        texts.push_back("Workspaces could not be saved (" + *saveFailure_ +
                        "). The change is kept while Dorvane runs and saving is tried again at the next change.");
    return texts;
}

} // namespace dorvane::workspaces
