#include "Dorvane/workspaces/WorkspaceStore.h"

#include "Dorvane/workspaces/WorkspacesFileFormat.h"
#include "Platform/defaults/AtomicFile.h"
#include "Platform/log/Log.h"

#include <algorithm>

namespace dorvane::workspaces {

namespace {

const log::Logger& workspacesLog()
{
    static const log::Logger logger = log::logger("workspaces");
    return logger;
}

WorkspaceID fixedID(std::string_view text) { return *parseWorkspaceID(text); }

WorkspacePane builtInPane(std::string kindID, std::string title, std::optional<std::string> namespaceName = {})
{
    WorkspacePane pane;
    pane.kindID = std::move(kindID);
    pane.title = std::move(title);
    pane.namespaceName = std::move(namespaceName);
    return pane;
}

} // namespace

std::filesystem::path WorkspaceStore::defaultLocation(const EnvironmentVariables& environment)
{
    std::filesystem::path base;
    if (const auto data = environment.value("XDG_DATA_HOME"); data && std::filesystem::path(*data).is_absolute())
        base = *data;
    else if (const auto home = environment.homeDirectory())
        base = *home / ".local" / "share";
    else
        base = std::filesystem::temp_directory_path();
    return base / "Dorvane" / "workspaces.json";
}

std::vector<Workspace> WorkspaceStore::bundledWorkspaces()
{
    Workspace overview;
    overview.id = fixedID("0E5A0000-0000-4000-8000-000000000001");
    overview.name = "Overview";
    overview.panes = {builtInPane("pods", "Pods"), builtInPane("deployments.apps", "Deployments"),
                      builtInPane("services", "Services"), builtInPane("events", "Events")};
    Workspace demo;
    demo.id = fixedID("0E5A0000-0000-4000-8000-000000000002");
    demo.name = "KaaS Demo";
    demo.presentation = true;
    demo.panes = {builtInPane("clusters.cluster.x-k8s.io", "Clusters"),
                  builtInPane("virtualmachineinstances.kubevirt.io", "VM Instances", "kubevirt"),
                  builtInPane("machines.cluster.x-k8s.io", "Machines"),
                  builtInPane("kthreescontrolplanes.controlplane.cluster.x-k8s.io", "Control Planes"),
                  builtInPane("events", "Events")};
    return {std::move(overview), std::move(demo)};
}

WorkspaceStore::WorkspaceStore(std::filesystem::path file) : file_(std::move(file)), bundled_(bundledWorkspaces())
{
    load();
}

void WorkspaceStore::load()
{
    const ReadResult read = readWholeFile(file_);
    if (read.missing)
        return;
    if (read.error) {
        setAside("it could not be read: " + *read.error);
        return;
    }
    try {
        setUser(decodeWorkspaces(read.contents));
    } catch (const WorkspacesFormatError& error) {
        workspacesLog().error("workspaces load failed: " + error.description());
        setAside(error.description());
    }
}

void WorkspaceStore::setAside(const std::string& reason)
{
    try {
        const auto moved = moveAsideWithTimestamp(file_, ".unreadable-");
        loadProblem_ = "The saved workspaces could not be read (" + reason + "). The file was kept as " +
                       moved.filename().string() + " and a new one is started.";
    } catch (const std::exception& e) {
        writesRefused_ = true;
        loadProblem_ = "The saved workspaces could not be read (" + reason + ") nor moved aside (" + e.what() +
                       "). Changes to workspaces are not saved, so the file stays as it is.";
    }
    workspacesLog().error(*loadProblem_);
}

std::vector<Workspace> WorkspaceStore::allWorkspaces() const
{
    std::vector<Workspace> all = bundled_;
    all.insert(all.end(), user_.begin(), user_.end());
    return all;
}

std::optional<Workspace> WorkspaceStore::workspace(const WorkspaceID& id) const
{
    for (const auto* list : {&bundled_, &user_}) {
        const auto found = std::find_if(list->begin(), list->end(), [&](const Workspace& w) { return w.id == id; });
        if (found != list->end())
            return *found;
    }
    return std::nullopt;
}

bool WorkspaceStore::isBuiltIn(const WorkspaceID& id) const
{
    return std::any_of(bundled_.begin(), bundled_.end(), [&](const Workspace& w) { return w.id == id; });
}

void WorkspaceStore::setUser(std::vector<Workspace> workspaces)
{
    if (workspaces == user_)
        return;
    user_ = std::move(workspaces);
    userChanged();
}

void WorkspaceStore::append(Workspace workspace)
{
    user_.push_back(std::move(workspace));
    userChanged();
}

WorkspaceStore::PersistResult WorkspaceStore::save(const Workspace& workspace)
{
    if (isBuiltIn(workspace.id))
        return std::nullopt;
    const auto found =
        std::find_if(user_.begin(), user_.end(), [&](const Workspace& w) { return w.id == workspace.id; });
    if (found != user_.end())
        *found = workspace;
    else
        user_.push_back(workspace);
    userChanged();
    return persist();
}

WorkspaceStore::PersistResult WorkspaceStore::deleteWorkspace(const WorkspaceID& id)
{
    if (isBuiltIn(id))
        return std::nullopt;
    std::erase_if(user_, [&](const Workspace& w) { return w.id == id; });
    userChanged();
    return persist();
}

WorkspaceStore::PersistResult WorkspaceStore::persist()
{
    if (writesRefused_) {
        setPersistFailure("the unreadable workspaces file is kept as it is");
        return persistFailure_;
    }
    try {
        writeFileAtomically(file_, encodeWorkspaces(user_));
    } catch (const std::exception& e) {
        workspacesLog().error(std::string("workspaces persist failed: ") + e.what());
        setPersistFailure(e.what());
        return persistFailure_;
    }
    setPersistFailure(std::nullopt);
    return std::nullopt;
}

void WorkspaceStore::setPersistFailure(std::optional<std::string> failure)
{
    if (failure == persistFailure_)
        return;
    persistFailure_ = std::move(failure);
    persistFailureChanged();
}

} // namespace dorvane::workspaces
