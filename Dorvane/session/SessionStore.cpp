/*
 * Shares one cluster session per context name among its holders by counting leases, and reads the
 * kubeconfig's contexts once in the background. acquire creates or reuses an entry and hands out a
 * lease whose callback leads back to release, which tears the session down when the count runs
 * out. The published contexts are filled in by a task the store owns.
 */
#include "Dorvane/session/SessionStore.h"

#include "Dorvane/session/KubeConfigStore.h"
#include "Platform/async/EventLoopGroup.h"
#include "Platform/async/MainExecutor.h"
#include "Platform/async/RunOn.h"
#include "Platform/async/Sleep.h"
#include "Platform/kube/KubeConfigLoader.h"

#include <boost/asio/this_coro.hpp>

#include <exception>

namespace dorvane {

namespace asio = boost::asio;

namespace {

struct ReadContexts {
    std::vector<KubeContextEntry> known;
    std::optional<std::string> defaultContext;
};

// Runs on the event-loop group: the file is read and decoded off the main thread.
asio::awaitable<ReadContexts> readContexts(std::filesystem::path path)
{
    ReadContexts read;
    kube::KubeConfig config;
    try {
        config = kube::loadKubeConfig(path);
    } catch (const std::exception&) {
        // Each session reports its own load failure when a window acquires it.
        co_return read;
    }
    read.known = KubeConfigStore::entries(config);
    if (config.currentContext)
        read.defaultContext = config.currentContext;
    else if (!read.known.empty())
        read.defaultContext = read.known.front().name;
    co_return read;
}

} // namespace

SessionStore::SessionStore(ClusterSession::Environment environment)
    : environment_(std::move(environment))
    , tasks_(async::mainExecutor())
{
    auto path = KubeConfigStore::defaultURL(environment_.variables);
    // The store and path are passed as parameters, not captured: parameters are copied into the
    // coroutine frame, while captures would die with the temporary lambda before the task resumes.
    tasks_.spawn(
        [](SessionStore* store, std::filesystem::path path) -> asio::awaitable<void> {
            auto read = co_await async::runOn(async::EventLoopGroup::shared().makeStrand(), readContexts(path));
            // The store owns this task: once it is cancelled nothing of the store is touched.
            if (async::isCancelled(co_await asio::this_coro::cancellation_state))
                co_return;
            // All three values are set before the signal, so its handlers see the finished result.
            store->knownContexts_ = std::move(read.known);
            store->defaultContext_ = std::move(read.defaultContext);
            store->hasReadContexts_ = true;
            store->contextsChanged();
        }(this, std::move(path)),
        "kubeconfig contexts read");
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
    // The entry starts with a count of 1 for the lease returned below, and is in the map before
    // the signal so that handlers find it.
    entries_.emplace(contextName, Entry{session, 1});
    entriesChanged();
    return lease(contextName, std::move(session));
}

void SessionStore::release(const std::string& contextName)
{
    auto found = entries_.find(contextName);
    if (found == entries_.end())
        return;
    // With two holders the first release lowers the count to 1 and the session lives on; the
    // second finds 1 and tears it down before its entry goes.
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
    // The lease holds only a weak handle, so it does not keep the store alive; once the destructor
    // has reset self_, lock() fails and the callback does nothing.
    return Lease(std::move(session), [weak = std::weak_ptr<SessionStore*>(self_), contextName] {
        if (auto store = weak.lock())
            (*store)->release(contextName);
    });
}

} // namespace dorvane
