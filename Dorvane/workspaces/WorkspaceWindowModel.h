// What a workspace window decides: the workspace it shows, the context it binds to and its one
// share of that context's session, the content state, presentation mode, and the operations of its
// toolbar (save a copy, rebind, delete) and of its panes' rows.
//
// Main thread only. The window's widgets draw this model and call it.
#pragma once

#include "Dorvane/session/SessionStore.h"
#include "Dorvane/watch/RowItem.h"
#include "Dorvane/workspaces/WorkspaceStore.h"
#include "Platform/async/Signal.h"

#include <boost/signals2/connection.hpp>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dorvane::workspaces {

class WorkspaceWindowModel {
public:
    enum class Content { unavailable, noCluster, contextGone, noPanes, panes };

    struct Actions {
        std::function<void(const WorkspaceID&)> openWorkspace;
        std::function<void(const std::string& context)> openClusterWindow;
    };

    /// Binds to the target context at once.
    WorkspaceWindowModel(SessionStore& sessions, WorkspaceStore& workspaces, WorkspaceID workspaceID, Actions actions);
    /// Gives the session share back.
    ~WorkspaceWindowModel();
    WorkspaceWindowModel(const WorkspaceWindowModel&) = delete;
    WorkspaceWindowModel& operator=(const WorkspaceWindowModel&) = delete;

    const WorkspaceID& workspaceID() const { return workspaceID_; }
    std::optional<Workspace> workspace() const { return workspaces_.workspace(workspaceID_); }
    /// The workspace's own context when set and not empty, else the default context.
    std::optional<std::string> targetContext() const;
    const std::optional<std::string>& boundContext() const { return boundContext_; }
    const std::shared_ptr<ClusterSession>& session() const { return lease_.get(); }
    bool isBuiltIn() const { return workspaces_.isBuiltIn(workspaceID_); }
    bool presenting() const;
    Content content() const;
    std::string windowTitle() const;
    /// The session's contexts, offered to rebind to.
    std::vector<std::string> rebindChoices() const;

    void acquireSession();
    void releaseSession();
    /// Moves the share to the target context when it changed, the old one given back first.
    void rebindIfNeeded();

    /// This window's choice; stored for a user workspace only.
    void setPresentation(bool presenting);
    /// The name proposed for a copy.
    std::string copyNameSuggestion() const;
    /// Whether a copy may be saved under `name` (not empty once trimmed of spaces and tabs).
    static bool canSaveCopy(std::string_view name);
    /// Appends a copy bound to this window's context, writes the file and opens the copy; none when
    /// the trimmed name is empty or there is no workspace.
    std::optional<WorkspaceID> saveCopy(std::string_view name);
    void rebind(const std::string& context);
    void savePanes(const Workspace& edited);
    /// Deletes the workspace, giving the session share back first; true when the file was written
    /// (the window then closes), false when the failure is one of `notices`.
    bool deleteWorkspace();
    /// Records the row in the shared session and opens the context's cluster window.
    void activateRow(const client::ResourceKind& kind, const watch::RowItem& row);

    /// What the window tells the user about the workspaces file: an unreadable file set aside, and
    /// this window's last failed write.
    std::vector<std::string> notices() const;

    async::Signal<void()> changed;
    /// The share moved to another session (or none).
    async::Signal<void()> sessionChanged;

private:
    void noteWrite(const WorkspaceStore::PersistResult& result);
    void observeSession();

    SessionStore& sessions_;
    WorkspaceStore& workspaces_;
    WorkspaceID workspaceID_;
    Actions actions_;
    SessionStore::Lease lease_;
    std::optional<std::string> boundContext_;
    std::optional<bool> presentationOverride_;
    std::optional<std::string> saveFailure_;
    bool deleting_ = false;
    boost::signals2::scoped_connection storeConnection_;
    std::vector<boost::signals2::scoped_connection> sessionConnections_;
};

} // namespace dorvane::workspaces
