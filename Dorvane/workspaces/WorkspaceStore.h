// The application's one keeper of workspaces: the two built-in ones, defined here and never written,
// and the user's, read once from the workspaces file at creation and written back whole after every
// change.
//
// Main thread only. A file that exists but cannot be read or decoded is moved aside before anything
// is written (`loadProblem` says so); when it cannot be moved, nothing is written over it. A failed
// write keeps the change in memory, is returned to the caller that changed the list, and is tried
// again at the next change.
#pragma once

#include "Dorvane/workspaces/Workspace.h"
#include "Platform/async/Signal.h"
#include "Platform/system/EnvironmentVariables.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace dorvane::workspaces {

class WorkspaceStore {
public:
    /// None when the file was written; else why it was not.
    using PersistResult = std::optional<std::string>;

    /// "$XDG_DATA_HOME/Dorvane/workspaces.json", else under "~/.local/share", else the temporary folder.
    static std::filesystem::path defaultLocation(const EnvironmentVariables& environment);
    /// The built-in workspaces, with fresh pane ids on each call.
    static std::vector<Workspace> bundledWorkspaces();

    /// Reads `file` once.
    explicit WorkspaceStore(std::filesystem::path file);
    WorkspaceStore(const WorkspaceStore&) = delete;
    WorkspaceStore& operator=(const WorkspaceStore&) = delete;

    const std::vector<Workspace>& user() const { return user_; }
    const std::vector<Workspace>& bundled() const { return bundled_; }
    /// The built-in workspaces, then the user's, each in its own order.
    std::vector<Workspace> allWorkspaces() const;
    /// The first of `allWorkspaces` with that id: a built-in one wins over a user one.
    std::optional<Workspace> workspace(const WorkspaceID& id) const;
    bool isBuiltIn(const WorkspaceID& id) const;

    /// Replaces the user's list; notifies only when it differs. Writes nothing.
    void setUser(std::vector<Workspace> workspaces);
    /// Appends in place (always notifies); the caller persists.
    void append(Workspace workspace);
    /// Replaces the first user workspace of that id in place, else appends; then writes the file.
    /// A built-in id is ignored (nothing changes, nothing is written).
    PersistResult save(const Workspace& workspace);
    /// Removes every user workspace of that id, then writes the file; a built-in id is ignored.
    PersistResult deleteWorkspace(const WorkspaceID& id);
    /// Writes the user's workspaces to the file, atomically.
    PersistResult persist();

    const std::filesystem::path& fileURL() const { return file_; }
    /// What became of a file that could not be read at creation, as the user is told.
    const std::optional<std::string>& loadProblem() const { return loadProblem_; }
    /// The last write's failure; none after a write that succeeded.
    const std::optional<std::string>& persistFailure() const { return persistFailure_; }

    async::Signal<void()> userChanged;
    async::Signal<void()> persistFailureChanged;

private:
    void load();
    void setAside(const std::string& reason);
    void setPersistFailure(std::optional<std::string> failure);

    std::filesystem::path file_;
    std::vector<Workspace> bundled_;
    std::vector<Workspace> user_;
    std::optional<std::string> loadProblem_;
    std::optional<std::string> persistFailure_;
    // Set when an unreadable file could not be moved aside: it is never written over.
    bool writesRefused_ = false;
};

} // namespace dorvane::workspaces
