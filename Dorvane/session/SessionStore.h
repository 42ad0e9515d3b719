// The application-wide registry of cluster sessions: one shared, reference-counted session per
// kubeconfig context name, and the contexts the kubeconfig held when the application started.
#pragma once

#include "Dorvane/session/ClusterSession.h"
#include "Dorvane/session/KubeContextEntry.h"
#include "Platform/async/Lease.h"
#include "Platform/async/OwnedTasks.h"
#include "Platform/async/Signal.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace dorvane {

/// Main thread only. A holder keeps the lease `acquire` returns for as long as it shows the session.
class SessionStore final {
public:
    struct Entry {
        std::shared_ptr<ClusterSession> session;
        std::int64_t refcount = 0;
    };

    /// One holder's share of a session: the last holder to let go tears the session down. Outliving
    /// the store, it lets go of nothing.
    using Lease = async::Lease<ClusterSession>;

    /// Starts reading the kubeconfig once, off the main thread (no network); `contextsChanged` tells
    /// when the contexts are in. A missing or unreadable file leaves both published values empty.
    /// Sessions are created with `environment`. Needs the main executor installed.
    explicit SessionStore(ClusterSession::Environment environment);
    /// Tears down every session still held.
    ~SessionStore();
    SessionStore(const SessionStore&) = delete;
    SessionStore& operator=(const SessionStore&) = delete;

    /// The context's session, created and started for its first holder; the same object while held.
    Lease acquire(const std::string& contextName);

    /// The context a window without one of its own shows: the kubeconfig's current context as
    /// written (even empty or unlisted), else the first known context.
    const std::optional<std::string>& defaultContext() const { return defaultContext_; }
    /// The kubeconfig's contexts as read at creation, sorted by name.
    const std::vector<KubeContextEntry>& knownContexts() const { return knownContexts_; }
    /// False until the creation-time read has ended, successfully or not.
    bool hasReadContexts() const { return hasReadContexts_; }
    const std::map<std::string, Entry, std::less<>>& entries() const { return entries_; }

    /// Emitted after every new entry, count change and removal.
    async::Signal<void()> entriesChanged;
    /// Emitted once, when the creation-time read has ended.
    async::Signal<void()> contextsChanged;

private:
    Lease lease(const std::string& contextName, std::shared_ptr<ClusterSession> session);
    void release(const std::string& contextName);

    ClusterSession::Environment environment_;
    std::optional<std::string> defaultContext_;
    std::vector<KubeContextEntry> knownContexts_;
    std::map<std::string, Entry, std::less<>> entries_;
    bool hasReadContexts_ = false;
    // What leases hold weakly to find the store; it goes with the store.
    std::shared_ptr<SessionStore*> self_ = std::make_shared<SessionStore*>(this);
    async::OwnedTasks tasks_; // last: cancelled first
};

} // namespace dorvane
