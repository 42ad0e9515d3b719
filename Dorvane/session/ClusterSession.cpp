/*
 * Runs one connection to a cluster: loads the kubeconfig, picks a context, binds to it and follows
 * later changes to the file. The reads are coroutines that hold the session weakly and pass
 * finishKubeConfigRead before they touch it. Their result leads to bindContext, to contextRemoved
 * or to a phase that explains the failure. bindContext clears what belonged to the previous
 * context and starts the connect task, which is handed the old clients. Setters store the new
 * value before they emit its signal, so listeners read the new state.
 */
#include "Dorvane/session/ClusterSession.h"

#include "Dorvane/watch/DynamicWatchClient.h"
#include "Platform/async/EventLoopGroup.h"
#include "Platform/async/MainExecutor.h"
#include "Platform/async/RunOn.h"
#include "Platform/async/Sleep.h"
#include "Platform/kube/KubeConfigError.h"
#include "Platform/kube/KubeConfigLoader.h"
#include "Platform/log/Log.h"

#include <boost/asio/this_coro.hpp>

#include <algorithm>
#include <exception>
#include <utility>

namespace asio = boost::asio;

namespace dorvane {

// The read coroutines and the file watcher use weak_from_this, which yields a usable pointer only
// for an object held by a shared_ptr, so sessions are made here.
std::shared_ptr<ClusterSession> ClusterSession::create(Environment environment)
{
    return std::make_shared<ClusterSession>(PassKey{}, std::move(environment));
}

// Several members are built from environment_, and preferences_ dereferences defaults_. Members
// are initialized in the order of their declaration, so environment_ has to be declared before its
// users and defaults_ before preferences_.
ClusterSession::ClusterSession(PassKey, Environment environment)
    : environment_(std::move(environment)),
      podWatcher_(std::make_shared<PodWatcher>(environment_.pods)),
      watchMultiplexer_(watch::WatchMultiplexer::create(environment_.watch)),
      resourceWatcher_(watch::ResourceWatcher::create(environment_.watch)),
      access_(std::make_shared<AccessReviewCache>()),
      portForwards_(std::make_shared<PortForwardCenter>(environment_.portForwards)),
      conditionHistory_(std::make_shared<ConditionHistoryStore>()),
      metrics_(std::make_shared<MetricsStore>()),
      restartHistory_(std::make_shared<RestartHistoryStore>()),
      defaults_(environment_.defaults),
      preferences_(*defaults_),
      tasks_(async::mainExecutor())
{
}

// Works on the fields directly. Unlike teardown it calls none of the session's setters, so their
// signals do not fire on an object that is being destroyed.
ClusterSession::~ClusterSession()
{
    tasks_.cancelAll();
    if (configWatcher_)
        configWatcher_->cancel();
    // The stores may outlive the session in a view's hands; their loops end here all the same.
    podWatcher_->stop();
    portForwards_->stopAll();
    shutDownClients(client_, dynamicClient_);
}

// Built on the first call and shared by later ones, so callers may keep the reference.
const client::ResourceKind& ClusterSession::builtInPods()
{
    static const client::ResourceKind pods{"", "v1", "pods", "Pod", "pod", true, {"get", "list", "watch"}, {"po"}, {"all"}};
    return pods;
}

// --- Loading and binding -------------------------------------------------------------------------

void ClusterSession::loadKubeConfig(const std::optional<std::string>& requestedContext)
{
    // A call in any other phase is dropped, its requestedContext included. Callers that want a
    // fresh load set the phase to idle first.
    if (phase_.kind() != ConnectionPhase::Case::idle)
        return;
    // Passing none leaves an earlier request in place, so a load retried after a failure still
    // looks for the context first asked for.
    if (requestedContext)
        setRequestedContext(*requestedContext);
    setPhase(ConnectionPhase::loadingConfig());
    startConfigWatcher();
    startKubeConfigRead(firstLoad(weak_from_this(), KubeConfigStore::defaultURL(environment_.variables)));
}

namespace {

// The kubeconfig is read and decoded on the event-loop group, never on the main thread.
asio::awaitable<kube::KubeConfig> loadFile(std::filesystem::path path) { co_return KubeConfigStore::load(path); }

// Reports failures as kube::KubeConfigError, which readKubeConfig catches, whereas firstLoad
// catches the LoadError of KubeConfigStore::load.
asio::awaitable<kube::KubeConfig> loadKubeConfigAt(std::filesystem::path path) { co_return kube::loadKubeConfig(path); }

// A strand, as the reads are cancellable and runOn emits cancellations on the reader's executor.
asio::any_io_executor fileExecutor() { return async::EventLoopGroup::shared().makeStrand(); }

} // namespace

// Replaces a read that is under way. A set readTask_ also tells kubeconfigChanged and
// followPendingChange that a read is running.
void ClusterSession::startKubeConfigRead(asio::awaitable<void> read)
{
    cancel(readTask_);
    readTask_ = spawn(std::move(read), "kubeconfig read");
}

// Every read passes here after its last suspension. On true, self holds the session for the rest
// of the coroutine; on false the caller must return without touching the session.
bool ClusterSession::finishKubeConfigRead(const std::weak_ptr<ClusterSession>& weak,
                                          const asio::cancellation_state& state, std::shared_ptr<ClusterSession>& self)
{
    // A cancelled read must not reset readTask_, which may already hold the read that replaced it.
    if (async::isCancelled(state))
        return false;
    self = weak.lock();
    if (!self)
        return false;
    // Cleared before the result is applied, because applying it can start another read, whose task
    // must stay in readTask_.
    self->readTask_.reset();
    return true;
}

asio::awaitable<void> ClusterSession::firstLoad(std::weak_ptr<ClusterSession> weak, std::filesystem::path path)
{
    std::optional<kube::KubeConfig> config;
    std::string failure;
    try {
        // path is copied rather than moved, since bindLoaded needs it later for its message.
        config = co_await async::runOn(fileExecutor(), loadFile(path));
    } catch (const KubeConfigStore::LoadError& error) {
        failure = error.description();
    }
    std::shared_ptr<ClusterSession> self;
    if (!finishKubeConfigRead(weak, co_await asio::this_coro::cancellation_state, self))
        co_return;
    if (config)
        self->bindLoaded(std::move(*config), path);
    else
        self->setPhase(ConnectionPhase::failed(failure));
    self->followPendingChange();
}

void ClusterSession::bindLoaded(kube::KubeConfig config, const std::filesystem::path& path)
{
    takeKubeConfig(std::move(config));

    std::vector<std::string> names;
    for (const auto& entry : contexts_)
        names.push_back(entry.name);
    // The requested context, the one stored in the preferences and the file's own current context
    // are all offered, along with the names that exist.
    const auto chosen = KubeConfigStore::preferredContext(requestedContext_, preferences_.selectedContext(),
                                                          kubeConfig_->currentContext, names);
    if (chosen) {
        bindContext(*chosen);
        return;
    }
    if (!requestedContext_) {
        setPhase(ConnectionPhase::failed(KubeConfigStore::noContextsMessage(path)));
        return;
    }
    // Waits for a kubeconfig change that adds the requested context.
    setCurrentContextName(*requestedContext_);
    // The name set above is what applyChangedKubeConfig looks for after a later change to the
    // file, and it binds the context once that name is listed.
    setPhase(ConnectionPhase::contextGone(KubeConfigStore::missingContextMessage(*requestedContext_)));
}

void ClusterSession::startConfigWatcher()
{
    // Loading can start more than once in a session's life, each time through idle; the watcher
    // from the first load carries on.
    if (configWatcher_)
        return;
    // The session holds the watcher and the watcher holds this callback, so a strong pointer here
    // would keep the session alive for good.
    std::weak_ptr<ClusterSession> weak = weak_from_this();
    auto watcher = KubeConfigWatcher::create(
        KubeConfigStore::defaultURL(environment_.variables),
        [weak] {
            if (auto self = weak.lock())
                self->kubeconfigChanged();
        },
        environment_.configWatcher);
    setConfigWatcher(watcher);
    watcher->cancel();
    watcher->arm();
}

// Also rebinds the current context, after a reload or when its entry has changed. Either way
// everything learned from the previous connection is dropped first.
void ClusterSession::bindContext(const std::string& contextName)
{
    const bool listed = std::any_of(contexts_.begin(), contexts_.end(),
                                    [&](const KubeContextEntry& entry) { return entry.name == contextName; });
    if (!listed) {
        contextRemoved(contextName);
        return;
    }
    resetLiveState(true);
    // The rules are stored by namespace name alone. Left in place, those for "default" in the old
    // cluster would answer for "default" in the new one.
    access_->setRulesByNamespace({});
    access_->setIncompleteNamespaces({});
    setCurrentContextName(contextName);
    // Stored before the connection is known to work, so a later load is offered this context even
    // if connect fails.
    preferences_.storeSelectedContext(contextName);

    setListedNamespaces({});
    setNamespaceWatcher({});
    setNamespaceScope(std::nullopt);
    setLabelSelector(std::nullopt);
    setFieldSelector(std::nullopt);
    setCatalog({});
    setNavigator(std::nullopt);
    setDiscoveryError(std::nullopt);
    setNamespaceDiscoveryError(std::nullopt);
    setDiscoveryComplete(false);
    setSelectedKind(std::nullopt);

    setFavoriteKindIDs(preferences_.favorites(contextName));
    // Emits only on a real difference, as assignChanged does.
    if (const auto level = preferences_.safetyLevel(contextName); level != safetyLevel_) {
        safetyLevel_ = level;
        safetyLevelChanged();
    }
    // Kept so that applyChangedKubeConfig can tell an edit of this context from an edit elsewhere
    // in the file.
    setActiveContextSignature(kubeConfig_ ? KubeConfigStore::signature(*kubeConfig_, contextName) : std::nullopt);
    setPhase(ConnectionPhase::connecting());

    // The next connect shuts the previous clients down before it builds its own.
    auto [typed, rest] = dropClients();
    setConnectTask(spawn(connect(weak_from_this(), std::move(typed), std::move(rest), contextName), "connect"));
}

// Returns the config, or none with the reason in error. The caller awaits this directly, so the
// string that error refers to outlives the read.
asio::awaitable<std::optional<kube::KubeConfig>> ClusterSession::readKubeConfig(std::filesystem::path path,
                                                                                 std::string& error)
{
    try {
        co_return co_await async::runOn(fileExecutor(), loadKubeConfigAt(std::move(path)));
    } catch (const kube::KubeConfigError& failure) {
        error = failure.description();
    } catch (const boost::system::system_error&) {
        // system_error derives from std::exception, so this handler has to stand before the
        // general one; otherwise a cancelled read would come back as an unreadable file.
        throw; // a cancellation
    } catch (const std::exception& failure) {
        error = failure.what();
    }
    co_return std::nullopt;
}

// The entries are computed before config is moved away. The config is stored first, so listeners
// to contextsChanged already find the matching kubeConfig_.
void ClusterSession::takeKubeConfig(kube::KubeConfig config)
{
    auto entries = KubeConfigStore::entries(config);
    setKubeConfig(std::move(config));
    setContexts(std::move(entries));
}

// Unlike kubeconfigChanged, this cancels a read under way and rebinds the current context even if
// its signature is the same.
void ClusterSession::reload()
{
    startKubeConfigRead(reread(weak_from_this(), KubeConfigStore::defaultURL(environment_.variables)));
}

asio::awaitable<void> ClusterSession::reread(std::weak_ptr<ClusterSession> weak, std::filesystem::path path)
{
    std::string error;
    auto config = co_await readKubeConfig(std::move(path), error);
    std::shared_ptr<ClusterSession> self;
    if (!finishKubeConfigRead(weak, co_await asio::this_coro::cancellation_state, self))
        co_return;
    self->applyReloadedKubeConfig(std::move(config), error);
    self->followPendingChange();
}

void ClusterSession::applyReloadedKubeConfig(std::optional<kube::KubeConfig> config, const std::string& error)
{
    if (!config) {
        if (currentContextName_)
            contextRemoved(*currentContextName_);
        // Replaces the contextGone phase that contextRemoved has just set, so the read error is
        // what remains visible.
        setPhase(ConnectionPhase::failed("Could not reload kubeconfig: " + error));
        return;
    }
    takeKubeConfig(std::move(*config));
    if (currentContextName_) {
        bindContext(*currentContextName_);
        return;
    }
    // With no context to rebind, the choice starts over: idle opens the guard in loadKubeConfig,
    // which reads the file again.
    setPhase(ConnectionPhase::idle());
    loadKubeConfig(std::nullopt);
}

void ClusterSession::kubeconfigChanged()
{
    // One read at a time: a change seen during a read is followed once that read is applied.
    if (readTask_) {
        // A flag and not a count: three changes during one read lead to a single further read,
        // which sees the file with all of them.
        changedDuringRead_ = true;
        return;
    }
    startKubeConfigRead(followChange(weak_from_this(), KubeConfigStore::defaultURL(environment_.variables)));
}

// Called at the end of each read that was not cancelled. If applying the result has started
// another read, the flag stays set and the end of that read picks it up.
void ClusterSession::followPendingChange()
{
    if (!changedDuringRead_ || readTask_)
        return;
    // Cleared before the new read starts, so a change seen during that read sets it again.
    changedDuringRead_ = false;
    kubeconfigChanged();
}

asio::awaitable<void> ClusterSession::followChange(std::weak_ptr<ClusterSession> weak, std::filesystem::path path)
{
    std::string error;
    auto config = co_await readKubeConfig(std::move(path), error);
    std::shared_ptr<ClusterSession> self;
    if (!finishKubeConfigRead(weak, co_await asio::this_coro::cancellation_state, self))
        co_return;
    if (config)
        self->applyChangedKubeConfig(std::move(*config));
    // An unreadable file is an editor's half-written one; the next change event reads it again.
    self->followPendingChange();
}

// Called for changes the watcher reports, so it disturbs a working connection only when the bound
// context itself is affected.
void ClusterSession::applyChangedKubeConfig(kube::KubeConfig config)
{
    takeKubeConfig(std::move(config));
    if (currentContextName_) {
        // A copy, because the name is still in use while the calls below run setters and their
        // listeners.
        const std::string name = *currentContextName_;
        const bool listed = std::any_of(contexts_.begin(), contexts_.end(),
                                        [&](const KubeContextEntry& entry) { return entry.name == name; });
        if (!listed) {
            contextRemoved(name);
            return;
        }
        // While bound to "prod", adding a "staging" entry leaves the signature of "prod" alone and
        // the connection goes on. After contextRemoved the stored signature is empty, so a context
        // that comes back with a signature differs from it and is bound again.
        if (KubeConfigStore::signature(*kubeConfig_, name) != activeContextSignature_)
            bindContext(name);
        return;
    }
    // An earlier load failed before any context was chosen. Now that the file lists some, idle
    // lets loadKubeConfig run the whole choice again.
    if (phase_.kind() == ConnectionPhase::Case::failed && !contexts_.empty()) {
        setPhase(ConnectionPhase::idle());
        loadKubeConfig(std::nullopt);
    }
}

// Leaves currentContextName_ as it is, so that a later change to the file can bring the same
// context back. No connect task takes the clients here, so they are shut down at once.
void ClusterSession::contextRemoved(const std::string& contextName)
{
    resetLiveState(true);
    setNamespaceWatcher({});
    setActiveContextSignature(std::nullopt);
    auto [typed, rest] = dropClients();
    shutDownClients(typed, rest);
    setPhase(ConnectionPhase::contextGone("Context " + contextName + " was removed from kubeconfig"));
}

void ClusterSession::teardown()
{
    // The read goes first: once cancelled it stops in finishKubeConfigRead and cannot bind a
    // context after the teardown. Its pending change is forgotten as well.
    cancel(readTask_);
    readTask_.reset();
    changedDuringRead_ = false;
    if (configWatcher_) {
        configWatcher_->cancel();
        // Clearing the field lets startConfigWatcher create a new watcher if the session is loaded
        // again.
        setConfigWatcher(nullptr);
    }
    resetLiveState(false);
    setNamespaceWatcher({});
    auto [typed, rest] = dropClients();
    shutDownClients(typed, rest);
}

// Shared by binding, removal and teardown. Tasks are cancelled before the stores are emptied, and
// the task fields keep their old handles except, on request, the catalog refresh.
void ClusterSession::resetLiveState(bool clearCatalogRefresh)
{
    cancel(connectTask_);
    cancel(crdWatchTask_);
    cancel(catalogRefreshTask_);
    if (clearCatalogRefresh)
        setCatalogRefreshTask(std::nullopt);
    cancel(accessRulesTask_);
    cancel(metricsDetectTask_);
    podWatcher_->stop();
    portForwards_->stopAll();
    watchMultiplexer_->reset();
    conditionHistory_->reset();
    restartHistory_->reset();
    // The store is emptied in place and not replaced, so a view that holds it goes on watching the
    // right object.
    metrics_->setAvailable(std::nullopt);
    metrics_->setPodSamples({});
    metrics_->setNodeSamples({});
    setActiveMainWatcher({});
}

// Clears the client fields and passes the clients on without shutting them down; that becomes the
// caller's duty.
std::pair<std::optional<KubeClient>, std::optional<client::DynamicClient>> ClusterSession::dropClients()
{
    // Copied first, because the setters below overwrite the fields and emit their signals.
    auto typed = client_;
    auto rest = dynamicClient_;
    setClient(std::nullopt);
    setDynamicClient(std::nullopt);
    setClientConfig(std::nullopt);
    return {std::move(typed), std::move(rest)};
}

void ClusterSession::shutDownClients(const std::optional<KubeClient>& typed,
                                     const std::optional<client::DynamicClient>& rest)
{
    // Both shutdowns are quick and never block: there is nothing to wait for.
    if (typed)
        typed->shutdown();
    if (rest)
        rest->shutdown();
}

// --- Tasks -----------------------------------------------------------------------------------------

ClusterSession::Task ClusterSession::spawn(boost::asio::awaitable<void> body, const char* name)
{
    // tasks_ was built on the main executor, so session coroutines run there and only the work
    // they give to runOn leaves it.
    return Task{tasks_.spawn(std::move(body), name)};
}

// Does nothing for an empty handle and does not clear a set one. Callers that test the field
// afterwards, as with readTask_, have to reset or replace it themselves.
void ClusterSession::cancel(const std::optional<Task>& task)
{
    if (!task)
        return;
    tasks_.cancel(task->id);
}

// --- Setters ---------------------------------------------------------------------------------------

namespace {

// For values that can be compared. The equality test keeps listeners quiet on a repeated value: a
// second setPhase with an equal phase emits nothing.
template <typename T, typename Signal>
void assignChanged(T& field, T value, Signal& changed)
{
    if (field == value)
        return;
    field = std::move(value);
    changed();
}

// Needs no equality operator and emits on each call, even when an empty value replaces an empty
// one, so listeners have to cope with repeats.
template <typename T, typename Signal>
void assignAlways(T& field, T value, Signal& changed)
{
    field = std::move(value);
    changed();
}

} // namespace

void ClusterSession::setPhase(ConnectionPhase phase) { assignChanged(phase_, std::move(phase), phaseChanged); }
void ClusterSession::setContexts(std::vector<KubeContextEntry> contexts)
{
    assignChanged(contexts_, std::move(contexts), contextsChanged);
}
void ClusterSession::setCurrentContextName(std::optional<std::string> name)
{
    assignChanged(currentContextName_, std::move(name), currentContextNameChanged);
}
void ClusterSession::setListedNamespaces(std::vector<std::string> names)
{
    assignChanged(listedNamespaces_, std::move(names), listedNamespacesChanged);
}
void ClusterSession::setNamespaceScope(std::optional<NamespaceScope> scope)
{
    assignChanged(namespaceScope_, std::move(scope), namespaceScopeChanged);
}
void ClusterSession::setCatalog(std::vector<client::ResourceKind> catalog)
{
    assignChanged(catalog_, std::move(catalog), catalogChanged);
}
void ClusterSession::setDiscoveryError(std::optional<std::string> error)
{
    assignChanged(discoveryError_, std::move(error), discoveryErrorChanged);
}
void ClusterSession::setSelectedKind(std::optional<client::ResourceKind> kind)
{
    assignChanged(selectedKind_, std::move(kind), selectedKindChanged);
}
void ClusterSession::setPendingRowSelection(std::optional<std::string> rowID)
{
    assignChanged(pendingRowSelection_, std::move(rowID), pendingRowSelectionChanged);
}
void ClusterSession::setPendingNameSelection(std::optional<PendingNameSelection> selection)
{
    assignChanged(pendingNameSelection_, std::move(selection), pendingNameSelectionChanged);
}
void ClusterSession::setLabelSelector(std::optional<std::string> selector)
{
    assignChanged(labelSelector_, std::move(selector), labelSelectorChanged);
}
void ClusterSession::setFieldSelector(std::optional<std::string> selector)
{
    assignChanged(fieldSelector_, std::move(selector), fieldSelectorChanged);
}
void ClusterSession::setFavoriteKindIDs(std::vector<std::string> ids)
{
    assignChanged(favoriteKindIDs_, std::move(ids), favoriteKindIDsChanged);
}
// Shared pointers compare by address, so a different watcher object counts as a change whatever
// its contents.
void ClusterSession::setResourceWatcher(std::shared_ptr<watch::ResourceWatcher> watcher)
{
    assignChanged(resourceWatcher_, std::move(watcher), resourceWatcherChanged);
}
void ClusterSession::setConnectTask(std::optional<Task> task)
{
    assignChanged(connectTask_, std::move(task), connectTaskChanged);
}
void ClusterSession::setCRDWatchTask(std::optional<Task> task)
{
    assignChanged(crdWatchTask_, std::move(task), crdWatchTaskChanged);
}
void ClusterSession::setCatalogRefreshTask(std::optional<Task> task)
{
    assignChanged(catalogRefreshTask_, std::move(task), catalogRefreshTaskChanged);
}
void ClusterSession::setActiveContextSignature(std::optional<KubeConfigStore::ContextSignature> signature)
{
    assignChanged(activeContextSignature_, std::move(signature), activeContextSignatureChanged);
}
void ClusterSession::setAccessRulesTask(std::optional<Task> task)
{
    assignChanged(accessRulesTask_, std::move(task), accessRulesTaskChanged);
}
void ClusterSession::setMetricsDetectTask(std::optional<Task> task)
{
    assignChanged(metricsDetectTask_, std::move(task), metricsDetectTaskChanged);
}
void ClusterSession::setLastDiscoveryDuration(std::optional<Duration> duration)
{
    assignChanged(lastDiscoveryDuration_, std::move(duration), lastDiscoveryDurationChanged);
}
void ClusterSession::setRequestedContext(std::optional<std::string> name)
{
    assignChanged(requestedContext_, std::move(name), requestedContextChanged);
}
void ClusterSession::setNamespaceDiscoveryError(std::optional<std::string> error)
{
    assignChanged(namespaceDiscoveryError_, std::move(error), namespaceDiscoveryErrorChanged);
}
void ClusterSession::setDiscoveryComplete(bool complete)
{
    assignChanged(discoveryComplete_, complete, discoveryCompleteChanged);
}

// Assigning an empty lease replaces the one held before, and the signal fires even if there was
// none.
void ClusterSession::setNamespaceWatcher(watch::WatchMultiplexer::Lease watcher)
{
    assignAlways(namespaceWatcher_, std::move(watcher), namespaceWatcherChanged);
}
void ClusterSession::setClient(std::optional<KubeClient> client)
{
    assignAlways(client_, std::move(client), clientChanged);
}
// watchClient_ is derived from the client and updated before the signal, so listeners to
// dynamicClientChanged never see a new client beside the old watch client. Without a client it is
// null.
void ClusterSession::setDynamicClient(std::optional<client::DynamicClient> client)
{
    watchClient_ = client ? watch::DynamicWatchClient::make(*client) : nullptr;
    assignAlways(dynamicClient_, std::move(client), dynamicClientChanged);
}
void ClusterSession::setClientConfig(std::optional<kube::ClientConfiguration> config)
{
    assignAlways(clientConfig_, std::move(config), clientConfigChanged);
}
void ClusterSession::setNavigator(std::optional<client::ResourceNavigator> navigator)
{
    assignAlways(navigator_, std::move(navigator), navigatorChanged);
}
void ClusterSession::setActiveMainWatcher(watch::WatchMultiplexer::Lease watcher)
{
    assignAlways(activeMainWatcher_, std::move(watcher), activeMainWatcherChanged);
}
// Each successful read of the file emits kubeConfigChanged, even if nothing in it changed, whereas
// contextsChanged follows only when the entries differ.
void ClusterSession::setKubeConfig(std::optional<kube::KubeConfig> config)
{
    assignAlways(kubeConfig_, std::move(config), kubeConfigChanged);
}
void ClusterSession::setConfigWatcher(std::shared_ptr<KubeConfigWatcher> watcher)
{
    assignAlways(configWatcher_, std::move(watcher), configWatcherChanged);
}

} // namespace dorvane
