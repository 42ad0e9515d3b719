// The session's connect sequence: clients, the namespace list, discovery, the definition and
// namespace watches, and the restored scope and kind; and the catalogue refresh after it.
#include "Dorvane/session/ClusterSession.h"

#include "Dorvane/client/Discovery.h"
#include "Dorvane/client/DynamicClientError.h"
#include "Dorvane/client/ExceptionText.h"
#include "Dorvane/watch/CustomResourceDefinitionWatch.h"
#include "Dorvane/watch/DynamicWatchClient.h"
#include "Platform/async/FailureLog.h"
#include "Platform/async/Sleep.h"
#include "Platform/kube/ClientConfigurationBuilder.h"
#include "Platform/kube/models/NamespaceList.h"
#include "Platform/log/Log.h"

#include <boost/asio/this_coro.hpp>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <exception>

namespace dorvane {
namespace {

// A monotonic clock that keeps counting while the machine sleeps.
std::chrono::nanoseconds bootTime()
{
    timespec now{};
    ::clock_gettime(CLOCK_BOOTTIME, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

// Rethrows the stored exception, since an exception_ptr offers no other look at what it holds. The
// pointer must not be null, because rethrowing a null one is undefined; connect asks only after
// its catch block has filled it.
bool isForbidden(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const client::DynamicClientError& e) {
        // Both tests are needed: the code is read as an HTTP status only when the error is of the
        // status kind.
        return e.kind() == client::DynamicClientError::Kind::httpStatus && e.code() == 403;
    } catch (...) {
        return false;
    }
}

// Taking both arguments by value puts them in the coroutine frame, so the probe can outlive the
// call that spawned it while holding the store, not the session.
boost::asio::awaitable<void> probeMetrics(std::shared_ptr<MetricsStore> metrics, client::DynamicClient client)
{
    co_await metrics->detectAvailability(std::move(client));
}

} // namespace

// The session is held only between suspensions: once its last holder has gone, the next resumption
// finds it gone (or the task cancelled) and ends.
boost::asio::awaitable<void> ClusterSession::connect(std::weak_ptr<ClusterSession> weak,
                                                     std::optional<KubeClient> previousClient,
                                                     std::optional<client::DynamicClient> previousDynamicClient,
                                                     std::string contextName)
{
    // The state is fetched once and asked again after each wait. A cancelled attempt must not
    // write to a session that a newer attempt may already be filling in.
    const auto cancellation = co_await boost::asio::this_coro::cancellation_state;
    auto cancelled = [&] { return async::isCancelled(cancellation); };

    // This comes before the early return, so the previous connection is closed even when this
    // attempt is already cancelled or the session has gone.
    shutDownClients(previousClient, previousDynamicClient);
    auto self = weak.lock();
    if (cancelled() || !self)
        co_return;
    if (!self->kubeConfig_) {
        self->setPhase(ConnectionPhase::failed("No kubeconfig loaded"));
        co_return;
    }
    std::optional<kube::ClientConfiguration> config;
    try {
        config = kube::makeClientConfiguration(*self->kubeConfig_, contextName);
    } catch (const std::exception& error) {
        // A cancelled attempt stays silent, or its failure would overwrite the phase of whatever
        // replaced it.
        if (!cancelled())
            self->setPhase(ConnectionPhase::failed(error.what()));
        co_return;
    }

    // Until publishClients runs, these two belong to this coroutine alone, so the exits below that
    // do not publish them shut them down first.
    KubeClient typed(*config, transportLimits());
    client::DynamicClient rest(*config, transportLimits());
    // The strong reference is dropped before the request, or a slow server would keep the session
    // alive for as long as it takes to answer.
    self.reset();
    std::optional<kube::NamespaceList> list;
    // The error is kept instead of being handled in the catch block, because the check for
    // cancellation has to come before any phase is set.
    std::exception_ptr failure;
    try {
        list = co_await rest.getDecoded<kube::NamespaceList>("/api/v1/namespaces", {}, "application/json");
    } catch (...) {
        failure = std::current_exception();
    }
    // A newer bind, the loss of the context, the teardown or the session's end: nothing of this
    // connection is published.
    self = weak.lock();
    if (cancelled() || !self) {
        shutDownClients(typed, rest);
        co_return;
    }

    // Exactly one of list and failure is set here. A list gives full browsing, a 403 gives one
    // namespace, and any other error ends the attempt.
    if (list) {
        std::vector<std::string> names;
        for (const auto& item : list->items) {
            // Both fields are optional in the decoded model; an item lacking either is left out of
            // the list.
            if (item.metadata && item.metadata->name)
                names.push_back(*item.metadata->name);
        }
        std::sort(names.begin(), names.end());
        self->publishClients(typed, rest, *config);
        self->setListedNamespaces(std::move(names));
    } else if (isForbidden(failure)) {
        // Setting this error has two later effects: restoreNamespaceScope learns that the names
        // are not a real listing, and discover does not start a namespace watch.
        self->setNamespaceDiscoveryError("Namespace discovery is denied; browsing the configured namespace.");
        const auto browsed = KubeConfigStore::preferredNamespace(self->contextNamespace(contextName),
                                                                 self->preferences_.selectedNamespace(contextName));
        self->publishClients(typed, rest, *config);
        // The single name stands in for the listing, so namespaceNames has something to return
        // when no watcher has rows.
        self->setListedNamespaces({browsed});
    } else {
        shutDownClients(typed, rest);
        self->setPhase(ConnectionPhase::failed(client::exceptionText(failure)));
        co_return;
    }

    // The session counts as connected before discovery has run, so a discovery failure is reported
    // separately and does not undo the phase.
    self->setPhase(ConnectionPhase::connected());
    self->startMetricsProbe(rest);
    // This must follow setListedNamespaces, whose names it checks the stored choice against, and
    // precede finishConnect, whose selectKind starts the main watch with the restored scope.
    self->restoreNamespaceScope(contextName);
    self.reset();
    co_await discover(std::move(weak), rest, contextName);
}

// Loads the catalogue of kinds and starts the watches that depend on it, then finishes the connect
// sequence. Success and failure both reach finishConnect; only cancellation or the loss of the
// session skips it.
boost::asio::awaitable<void> ClusterSession::discover(std::weak_ptr<ClusterSession> weak, client::DynamicClient rest,
                                                      std::string contextName)
{
    const auto cancellation = co_await boost::asio::this_coro::cancellation_state;
    auto cancelled = [&] { return async::isCancelled(cancellation); };

    const auto started = bootTime();
    std::optional<std::vector<client::ResourceKind>> kinds;
    std::exception_ptr failure;
    try {
        kinds = co_await client::discoverResourceKinds(rest);
    } catch (...) {
        failure = std::current_exception();
    }
    auto self = weak.lock();
    if (cancelled() || !self)
        co_return;

    if (!kinds) {
        // Pods stay browsable through the built-in kind.
        self->setDiscoveryError(client::exceptionText(failure));
    } else {
        // The catalogue goes first: the log line, the navigator and the lookup of the namespaces
        // kind below all read catalog_, not the moved-from local.
        self->setCatalog(std::move(*kinds));
        const auto elapsed = std::chrono::duration_cast<Duration>(bootTime() - started);
        self->setLastDiscoveryDuration(elapsed);
        // Going through a floating-point duration lets the value be rounded instead of cut off:
        // 1234.6 ms is logged as 1235.
        const auto milliseconds = std::llround(std::chrono::duration<double, std::milli>(elapsed).count());
        log::logger("session").info("discovery: " + std::to_string(self->catalog_.size()) + " kinds in " +
                                    std::to_string(milliseconds) + " ms");
        self->setNavigator(client::ResourceNavigator(self->catalog_));
        self->startCRDWatch(rest);
        // After a refused listing there is no namespace watch, and the names stay as connect set
        // them. A catalogue without the namespaces kind also starts none.
        if (!self->namespaceDiscoveryError_) {
            if (auto namespaces = self->kind("namespaces"))
                self->setNamespaceWatcher(self->watchMultiplexer_->acquire(*namespaces, std::nullopt, std::nullopt,
                                                                           std::nullopt, self->watchClient_));
        }
    }
    self->finishConnect(contextName);
}

void ClusterSession::publishClients(const KubeClient& typed, const client::DynamicClient& rest,
                                    const kube::ClientConfiguration& config)
{
    setClient(typed);
    setDynamicClient(rest);
    setClientConfig(config);
}

// An unknown context and a context with no default namespace give the same empty result.
std::optional<std::string> ClusterSession::contextNamespace(const std::string& contextName) const
{
    auto found = std::find_if(contexts_.begin(), contexts_.end(),
                              [&](const KubeContextEntry& entry) { return entry.name == contextName; });
    return found == contexts_.end() ? std::nullopt : found->defaultNamespace;
}

// The probe is a task of its own, so connect goes on to discovery without waiting for the metrics
// answer.
void ClusterSession::startMetricsProbe(const client::DynamicClient& rest)
{
    setMetricsDetectTask(spawn(probeMetrics(metrics_, rest), "metrics probe"));
}

// Sets the scope directly instead of through selectNamespace, which would restart the main watch
// before discovery has supplied the kinds.
void ClusterSession::restoreNamespaceScope(const std::string& contextName)
{
    const auto restore =
        SessionPreferences::restoreNamespace(preferences_.selectedNamespace(contextName), contextNamespace(contextName),
                                             namespaceNames(), !namespaceDiscoveryError_);
    switch (restore.scope) {
    case SessionPreferences::NamespaceRestore::Scope::notChosen:
        return;
    case SessionPreferences::NamespaceRestore::Scope::all:
        setNamespaceScope(NamespaceScope::all());
        return;
    case SessionPreferences::NamespaceRestore::Scope::named:
        setNamespaceScope(NamespaceScope::named(restore.name));
        // The name is written back only when the restore asks for it; otherwise the stored choice
        // is left alone.
        if (restore.store)
            preferences_.storeSelectedNamespace(contextName, restore.name);
        return;
    }
}

// Marks discovery as done and selects a kind, which starts the main watch. When no stored kind can
// be restored from the catalogue, the built-in pods kind is used, so this also works after a
// failed discovery.
void ClusterSession::finishConnect(const std::string& contextName)
{
    setDiscoveryComplete(true);
    auto restored = SessionPreferences::restoreKind(preferences_.selectedKind(contextName), catalog_);
    selectKind(restored ? *restored : builtInPods());
}

void ClusterSession::startCRDWatch(const client::DynamicClient& client)
{
    // The previous watch is cancelled before its handle is replaced; afterwards nothing here could
    // reach it.
    cancel(crdWatchTask_);
    // The watch gets a weak pointer to the base type, so a long-running watch does not keep the
    // session alive.
    std::weak_ptr<watch::CatalogSession> weak = std::static_pointer_cast<watch::CatalogSession>(shared_from_this());
    watch::CustomResourceDefinitionWatch::Discover discover = [client] { return client::discoverResourceKinds(client); };
    setCRDWatchTask(spawn(watch::CustomResourceDefinitionWatch::run(std::move(weak), watch::DynamicWatchClient::make(client),
                                                                    std::move(discover), crdRetryDelay,
                                                                    environment_.watch.stream),
                          "custom resource definition watch"));
}

// Replaces the catalogue and rebuilds the navigator from it; the order matters because the
// navigator is built from catalog_.
void ClusterSession::applyCatalog(std::vector<client::ResourceKind> kinds)
{
    setCatalog(std::move(kinds));
    setNavigator(client::ResourceNavigator(catalog_));
}

void ClusterSession::startCatalogRefresh()
{
    // The task clears its own handle, which it reads only after its first wait.
    auto handle = std::make_shared<Task>();
    *handle = spawn(catalogRefresh(weak_from_this(), handle), "catalogue refresh");
    setCatalogRefreshTask(*handle);
}

// Waits, rediscovers the kinds and then clears its own handle. A cancelled or failed refresh also
// runs to the end, because the handle has to be cleared there.
boost::asio::awaitable<void> ClusterSession::catalogRefresh(std::weak_ptr<ClusterSession> weak,
                                                            std::shared_ptr<const Task> task)
{
    const auto cancellation = co_await boost::asio::this_coro::cancellation_state;
    auto cancelled = [&] { return async::isCancelled(cancellation); };

    std::function<boost::asio::awaitable<void>(Duration)> sleep;
    // The session is locked just long enough to copy the sleep function. An empty one, or a
    // session already gone, leaves the default timer in use.
    if (auto self = weak.lock())
        sleep = self->environment_.sleep;
    try {
        // Named: GCC 12 destroys an awaitable made inside the co_await expression twice.
        auto wait = sleep ? sleep(catalogRefreshDelay) : async::sleepFor(catalogRefreshDelay);
        co_await std::move(wait);
    } catch (...) {
        async::ignoreFailure("a pause cut short goes on to the end, which clears the handle");
    }

    // A copy of the client is taken so that no session reference is held during discovery. It
    // stays empty if the session has gone, the task was cancelled or no client is set, and
    // discovery is then skipped.
    std::optional<client::DynamicClient> client;
    if (auto self = weak.lock(); self && !cancelled())
        client = self->dynamicClient_;
    if (client) {
        std::optional<std::vector<client::ResourceKind>> kinds;
        try {
            kinds = co_await client::discoverResourceKinds(*client);
        } catch (...) {
            async::ignoreFailure("the catalogue stays as it was; the next definition change tries again");
        }
        // Everything is checked again because the session may have ended or the task been
        // cancelled during discovery. Without kinds the old catalogue and navigator stay.
        if (auto self = weak.lock(); self && kinds && !cancelled()) {
            self->setCatalog(std::move(*kinds));
            self->setNavigator(client::ResourceNavigator(self->catalog_));
        }
    }
    // Only this refresh's own handle: a newer pending refresh stays.
    if (auto self = weak.lock(); self && self->catalogRefreshTask_ && *self->catalogRefreshTask_ == *task)
        self->setCatalogRefreshTask(std::nullopt);
}

} // namespace dorvane
