#include "Dorvane/session/SessionStore.h"

#include "Dorvane/session/KubeConfigStore.h"
#include "Platform/kube/KubeConfigLoader.h"

#include <exception>

namespace dorvane {

SessionStore::SessionStore(ClusterSession::Environment environment)
    : environment_(std::move(environment))
{
    kube::KubeConfig config;
    try {
        config = kube::loadKubeConfig(KubeConfigStore::defaultURL(environment_.variables));
    } catch (const std::exception&) {
        // Each session reports its own load failure when a window acquires it.
        return;
    }
    knownContexts_ = KubeConfigStore::entries(config);
    if (config.currentContext)
        defaultContext_ = config.currentContext;
    else if (!knownContexts_.empty())
        defaultContext_ = knownContexts_.front().name;
}

SessionStore::~SessionStore()
{
    self_.reset(); // leases still out there let go of nothing from here on
    for (auto& [name, entry] : entries_)
        entry.session->teardown();
}

SessionStore::Lease SessionStore::acquire(const std::string& contextName)
{
    if (auto found = entries_.find(contextName); found != entries_.end()) {
        ++found->second.refcount;
        entriesChanged();
        return lease(contextName, found->second.session);
    }
    auto session = ClusterSession::create(environment_);
    session->loadKubeConfig(contextName);
    entries_.emplace(contextName, Entry{session, 1});
    entriesChanged();
    return lease(contextName, std::move(session));
}

void SessionStore::release(const std::string& contextName)
{
    auto found = entries_.find(contextName);
    if (found == entries_.end())
        return;
    if (found->second.refcount - 1 <= 0) {
        found->second.session->teardown();
        entries_.erase(found);
    } else {
        --found->second.refcount;
    }
    entriesChanged();
}

SessionStore::Lease SessionStore::lease(const std::string& contextName, std::shared_ptr<ClusterSession> session)
{
    return Lease(std::move(session), [weak = std::weak_ptr<SessionStore*>(self_), contextName] {
        if (auto store = weak.lock())
            (*store)->release(contextName);
    });
}

} // namespace dorvane
