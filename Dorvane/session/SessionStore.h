// The application-wide registry of cluster sessions: one shared, reference-counted session per
// kubeconfig context name, and the contexts the kubeconfig held when the application started.
#pragma once

#include "Dorvane/session/ClusterSession.h"
#include "Dorvane/session/KubeContextEntry.h"

#include <boost/signals2/signal.hpp>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace dorvane {

/// Main thread only. Every acquire is matched by exactly one release of the same name.
class SessionStore final {
public:
    struct Entry {
        std::shared_ptr<ClusterSession> session;
        std::int64_t refcount = 0;
    };

    /// Reads the kubeconfig once (no network); a missing or unreadable file leaves both published
    /// values empty. Sessions are created with `environment`.
    explicit SessionStore(ClusterSession::Environment environment);
    SessionStore(const SessionStore&) = delete;
    SessionStore& operator=(const SessionStore&) = delete;

    /// The context's session, created and started for its first holder; the same object while held.
    std::shared_ptr<ClusterSession> acquire(const std::string& contextName);
    /// The last release tears the session down; a name without an entry changes nothing.
    void release(const std::string& contextName);

    /// The context a window without one of its own shows: the kubeconfig's current context as
    /// written (even empty or unlisted), else the first known context.
    const std::optional<std::string>& defaultContext() const { return defaultContext_; }
    /// The kubeconfig's contexts as read at creation, sorted by name.
    const std::vector<KubeContextEntry>& knownContexts() const { return knownContexts_; }
    const std::map<std::string, Entry, std::less<>>& entries() const { return entries_; }

    /// Emitted after every new entry, count change and removal.
    boost::signals2::signal<void()> entriesChanged;

private:
    ClusterSession::Environment environment_;
    std::optional<std::string> defaultContext_;
    std::vector<KubeContextEntry> knownContexts_;
    std::map<std::string, Entry, std::less<>> entries_;
};

} // namespace dorvane
