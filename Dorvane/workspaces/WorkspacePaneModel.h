// One live pane of a workspace window: resolves the pane's kind in its session's catalogue, holds a
// share of the session's multiplexed watcher for the pane's kind, namespace and selectors, and
// works out the header texts and the placeholder.
//
// The share is renewed whenever what it was taken for changes: the session, the multiplexer's
// generation, the kind, the namespace or a selector, so the rows always match the header.
// Main thread only.
#pragma once

#include "Dorvane/session/ClusterSession.h"
#include "Dorvane/watch/WatchPaneSubscription.h"
#include "Dorvane/workspaces/WorkspacePane.h"
#include "Platform/async/Signal.h"
#include "Platform/async/WeakOwner.h"

#include <boost/signals2/connection.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace dorvane::workspaces {

class WorkspacePaneModel {
public:
    WorkspacePaneModel(std::shared_ptr<ClusterSession> session, WorkspacePane pane);
    ~WorkspacePaneModel();
    WorkspacePaneModel(const WorkspacePaneModel&) = delete;
    WorkspacePaneModel& operator=(const WorkspacePaneModel&) = delete;

    /// The pane's definition changed in place (same id): refreshes at once.
    void setPane(WorkspacePane pane);
    /// Another session: drops the share of the previous one's watcher and refreshes.
    void setSession(std::shared_ptr<ClusterSession> session);
    /// Resolves the kind and brings the share up to date.
    void refresh();
    /// Lets go of the watcher and forgets the generation.
    void release();

    const WorkspacePane& pane() const { return pane_; }
    const std::shared_ptr<ClusterSession>& session() const { return session_; }
    const std::optional<client::ResourceKind>& resolvedKind() const { return resolvedKind_; }
    /// The watcher shown; none while nothing could be acquired.
    const std::shared_ptr<watch::ResourceWatcher>& watcher() const { return subscription_.watcher(); }

    std::string title() const;
    std::string scopeText() const;
    /// A namespaced kind listed across all namespaces: rows show their namespace.
    bool allNamespaces() const;
    /// Event lists show the newest first.
    bool newestFirst() const;
    /// What the pane shows while it holds no watcher.
    std::string placeholderText() const;

    /// After any change of what the pane shows (watcher, kind, texts).
    async::Signal<void()> changed;

private:
    struct Key {
        const ClusterSession* session = nullptr;
        std::int64_t generation = 0;
        watch::WatchMultiplexer::Key list;
        bool operator==(const Key&) const = default;
    };
    void observeSession();
    // Once, after the session's current change has run its course: a rebind resets the multiplexer
    // before it drops its client and empties its catalogue, and the pane must see the end state.
    void scheduleRefresh();
    watch::WatchMultiplexer::Lease acquire(const client::ResourceKind& kind) const;
    std::optional<std::string> effectiveNamespace(const client::ResourceKind& kind) const;

    std::shared_ptr<ClusterSession> session_;
    WorkspacePane pane_;
    std::optional<client::ResourceKind> resolvedKind_;
    watch::WatchPaneSubscription subscription_;
    // What the held share was taken for.
    std::optional<Key> subscribed_;
    std::vector<boost::signals2::scoped_connection> sessionConnections_;
    boost::signals2::scoped_connection watcherConnection_;
    bool refreshScheduled_ = false;
    async::OwnerAnchor<WorkspacePaneModel> anchor_{*this}; // last: its handles expire first
};

} // namespace dorvane::workspaces
