// The session of one kubeconfig context, which every view of a cluster window reads and calls: it
// loads the kubeconfig, binds a context, connects to its API server, owns the context's live stores
// and keeps the user's per-context choices.
//
// Main thread only. Observers connect to the `...Changed` signals, emitted on the main thread when
// a field changed; `namespaceWatcher`, `client`, `dynamicClient`, `clientConfig`, `navigator`,
// `activeMainWatcher`, `kubeConfig` and `configWatcher` notify on every assignment.
#pragma once

#include "Dorvane/client/DynamicClient.h"
#include "Dorvane/client/ResourceKind.h"
#include "Dorvane/client/ResourceNavigator.h"
#include "Dorvane/components/MetricsPollSource.h"
#include "Dorvane/session/AccessReviewCache.h"
#include "Dorvane/session/KubeClient.h"
#include "Dorvane/session/KubeConfigStore.h"
#include "Dorvane/session/KubeConfigWatcher.h"
#include "Dorvane/session/KubeContextEntry.h"
#include "Dorvane/session/SafetyLevel.h"
#include "Dorvane/session/SessionPreferences.h"
#include "Dorvane/stores/ConditionHistoryStore.h"
#include "Dorvane/stores/MetricsStore.h"
#include "Dorvane/stores/PodWatcher.h"
#include "Dorvane/stores/PortForwardCenter.h"
#include "Dorvane/stores/RestartHistoryStore.h"
#include "Dorvane/watch/CatalogSession.h"
#include "Dorvane/watch/ResourceWatcher.h"
#include "Dorvane/watch/WatchClient.h"
#include "Dorvane/watch/WatchMultiplexer.h"
#include "Platform/async/OwnedTasks.h"
#include "Platform/async/Signal.h"
#include "Platform/defaults/UserDefaults.h"
#include "Platform/kube/ClientConfiguration.h"
#include "Platform/kube/KubeConfig.h"
#include "Platform/kube/models/OwnerReference.h"
#include "Platform/system/EnvironmentVariables.h"

#include <boost/asio/awaitable.hpp>

#include <boost/asio/cancellation_state.hpp>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace dorvane {

class ClusterSession final : public watch::CatalogSession, public std::enable_shared_from_this<ClusterSession> {
public:
    class ConnectionPhase {
    public:
        enum class Case { failed, contextGone, idle, loadingConfig, connecting, connected };
        static ConnectionPhase failed(std::string message) { return {Case::failed, std::move(message)}; }
        static ConnectionPhase contextGone(std::string message) { return {Case::contextGone, std::move(message)}; }
        static ConnectionPhase idle() { return {Case::idle, {}}; }
        static ConnectionPhase loadingConfig() { return {Case::loadingConfig, {}}; }
        static ConnectionPhase connecting() { return {Case::connecting, {}}; }
        static ConnectionPhase connected() { return {Case::connected, {}}; }

        Case kind() const { return case_; }
        /// The text of failed and contextGone; empty otherwise.
        const std::string& message() const { return message_; }
        bool operator==(const ConnectionPhase&) const = default;

    private:
        ConnectionPhase(Case c, std::string message) : case_(c), message_(std::move(message)) {}
        Case case_;
        std::string message_;
    };

    class NamespaceScope {
    public:
        enum class Case { named, all };
        static NamespaceScope named(std::string name) { return {Case::named, std::move(name)}; }
        static NamespaceScope all() { return {Case::all, {}}; }

        Case kind() const { return case_; }
        bool isNamed() const { return case_ == Case::named; }
        /// The namespace of a named scope; empty for all namespaces.
        const std::string& name() const { return name_; }
        bool operator==(const NamespaceScope&) const = default;

    private:
        NamespaceScope(Case c, std::string name) : case_(c), name_(std::move(name)) {}
        Case case_;
        std::string name_;
    };

    struct PendingNameSelection {
        std::string name;
        std::optional<std::string> namespaceName; // none for a cluster-scoped kind
        bool operator==(const PendingNameSelection&) const = default;
    };

    /// The handle of one task the session started; equal by identity.
    struct Task {
        async::OwnedTasks::TaskId id = 0;
        bool operator==(const Task&) const = default;
    };

    /// What the session is built with. The defaults are the application's; tests point them at
    /// temporary files and replace the waits.
    struct Environment {
        std::shared_ptr<UserDefaults> defaults; // required
        watch::ResourceWatcher::Environment watch = watch::ResourceWatcher::Environment::standard();
        PodWatcher::Environment pods = PodWatcher::Environment::standard();
        PortForwardCenter::Environment portForwards = PortForwardCenter::Environment::standard();
        KubeConfigWatcher::Seams configWatcher;
        // Where the kubeconfig is found (KUBECONFIG, HOME); the application passes the process's.
        EnvironmentVariables variables;
        // The wait before a catalogue refresh; cancelling the waiting task must end it.
        std::function<boost::asio::awaitable<void>(std::chrono::steady_clock::duration)> sleep;
    };

    using Duration = std::chrono::steady_clock::duration;

    static constexpr Duration catalogRefreshDelay = std::chrono::seconds(2);
    static constexpr Duration crdRetryDelay = std::chrono::seconds(5);

    /// Contacts nothing and starts no task. Tasks run on the installed main executor, and hold the
    /// session weakly: dropping the last reference ends them.
    static std::shared_ptr<ClusterSession> create(Environment environment);
    /// Stops what teardown stops, without notifying: the tasks, the stores' loops, the kubeconfig
    /// watch and both clients.
    ~ClusterSession() override;
    ClusterSession(const ClusterSession&) = delete;
    ClusterSession& operator=(const ClusterSession&) = delete;

    /// The transport limits of every session's REST client.
    static client::TransportLimits transportLimits() { return client::TransportLimits::standard(); }
    /// Core pods as the session browses them when the catalogue has no such kind.
    static const client::ResourceKind& builtInPods();

    // Lifecycle. None of these throws; failures become the phase.

    // The kubeconfig is read and decoded off the main thread; the three below start that read and
    // act on its outcome when it comes back (see isReadingKubeConfig).

    /// Reads the kubeconfig and binds a context; does nothing unless the phase is idle.
    void loadKubeConfig(const std::optional<std::string>& requestedContext);
    void bindContext(const std::string& contextName);
    /// Re-reads the kubeconfig and always rebinds; supersedes a read under way.
    void reload();
    /// The kubeconfig file changed: rebinds only when the bound context's signature changed. A
    /// change during a read is followed by one more read once that one is applied.
    void kubeconfigChanged();
    /// Whether a read of the kubeconfig is under way.
    bool isReadingKubeConfig() const { return readTask_.has_value(); }
    void contextRemoved(const std::string& contextName);
    /// Cancels every task, stops and empties the stores (the access cache aside), drops both
    /// clients and stops watching the kubeconfig. The phase and the context name stay.
    void teardown();

    // Scope, kind selection and navigation.

    /// Nothing happens when the scope is already chosen and equal.
    void selectNamespace(const NamespaceScope& scope);
    /// Texts are trimmed of spaces and tabs; an empty one is no selector.
    void applySelectors(const std::optional<std::string>& labelSelector,
                        const std::optional<std::string>& fieldSelector);
    /// Stores the kind's id and restarts the main watch on every call.
    void selectKind(const client::ResourceKind& kind);
    void restartMainWatch();
    void openObject(const std::string& kindID, const std::optional<std::string>& namespaceName,
                    const std::optional<std::string>& rowID, const std::optional<std::string>& name);
    void openReference(const kube::OwnerReference& owner);
    /// The first catalogue kind with that id.
    std::optional<client::ResourceKind> kind(const std::string& kindID) const;
    /// The live namespace list's names when it has rows, else the connect-time list.
    std::vector<std::string> namespaceNames() const;
    bool hasSelectors() const;
    /// Core pods of one named namespace without selectors: the pod watcher serves the main table.
    bool usesPodWatcher() const;
    void refreshAccessRules();

    // Favourites and safety level.

    std::vector<client::ResourceKind> favoriteKinds() const;
    void toggleFavorite(const client::ResourceKind& kind);
    void moveFavorites(const std::set<std::size_t>& sources, std::size_t destination);
    void setSafetyLevel(SafetyLevel level);

    // What the custom resource definition watch calls.
    void applyCatalog(std::vector<client::ResourceKind> kinds) override;
    bool hasCatalogRefreshTask() const override { return catalogRefreshTask_.has_value(); }
    void startCatalogRefresh() override;

    // Fields.
    const ConnectionPhase& phase() const { return phase_; }
    const std::vector<KubeContextEntry>& contexts() const { return contexts_; }
    const std::optional<std::string>& currentContextName() const { return currentContextName_; }
    const std::vector<std::string>& listedNamespaces() const { return listedNamespaces_; }
    const std::shared_ptr<watch::ResourceWatcher>& namespaceWatcher() const { return namespaceWatcher_.get(); }
    const std::optional<NamespaceScope>& namespaceScope() const { return namespaceScope_; }
    const std::optional<KubeClient>& client() const { return client_; }
    const std::optional<client::DynamicClient>& dynamicClient() const { return dynamicClient_; }
    const std::optional<kube::ClientConfiguration>& clientConfig() const { return clientConfig_; }
    const std::vector<client::ResourceKind>& catalog() const { return catalog_; }
    const std::optional<client::ResourceNavigator>& navigator() const { return navigator_; }
    const std::optional<std::string>& discoveryError() const { return discoveryError_; }
    const std::optional<client::ResourceKind>& selectedKind() const { return selectedKind_; }
    const std::optional<std::string>& pendingRowSelection() const { return pendingRowSelection_; }
    const std::optional<PendingNameSelection>& pendingNameSelection() const { return pendingNameSelection_; }
    const std::optional<std::string>& labelSelector() const { return labelSelector_; }
    const std::optional<std::string>& fieldSelector() const { return fieldSelector_; }
    const std::vector<std::string>& favoriteKindIDs() const { return favoriteKindIDs_; }
    SafetyLevel safetyLevel() const { return safetyLevel_; }
    PodWatcher& podWatcher() const { return *podWatcher_; }
    watch::WatchMultiplexer& watchMultiplexer() const { return *watchMultiplexer_; }
    /// The watchers' view of `dynamicClient`, for holders that acquire from the multiplexer; set and
    /// cleared with it.
    const std::shared_ptr<watch::WatchClient>& watchClient() const { return watchClient_; }
    /// The watcher the main resource table shows.
    const std::shared_ptr<watch::ResourceWatcher>& resourceWatcher() const { return resourceWatcher_; }
    /// The multiplexed watcher the session holds for the main table; none while the pod watcher serves.
    const std::shared_ptr<watch::ResourceWatcher>& activeMainWatcher() const { return activeMainWatcher_.get(); }
    AccessReviewCache& access() const { return *access_; }
    PortForwardCenter& portForwards() const { return *portForwards_; }
    /// The same centre, its pointer sharing the session's ownership: whoever holds it keeps the
    /// session (and so its forwards) alive.
    std::shared_ptr<PortForwardCenter> sharedPortForwards() { return {shared_from_this(), portForwards_.get()}; }
    ConditionHistoryStore& conditionHistory() const { return *conditionHistory_; }
    MetricsStore& metrics() const { return *metrics_; }
    /// The client and the metrics availability, for the cards that poll the metrics API; it keeps
    /// the session alive.
    components::MetricsPollSource metricsPollSource()
    {
        return {shared_from_this(), &dynamicClient_, &dynamicClientChanged, &metrics_->available(),
                &metrics_->availableChanged};
    }
    RestartHistoryStore& restartHistory() const { return *restartHistory_; }
    const std::optional<kube::KubeConfig>& kubeConfig() const { return kubeConfig_; }
    const std::optional<Task>& connectTask() const { return connectTask_; }
    const std::optional<Task>& crdWatchTask() const { return crdWatchTask_; }
    const std::optional<Task>& catalogRefreshTask() const { return catalogRefreshTask_; }
    const std::shared_ptr<KubeConfigWatcher>& configWatcher() const { return configWatcher_; }
    const std::optional<KubeConfigStore::ContextSignature>& activeContextSignature() const
    {
        return activeContextSignature_;
    }
    const std::optional<Task>& accessRulesTask() const { return accessRulesTask_; }
    const std::optional<Task>& metricsDetectTask() const { return metricsDetectTask_; }
    const std::optional<Duration>& lastDiscoveryDuration() const { return lastDiscoveryDuration_; }
    UserDefaults& defaults() const { return *defaults_; }
    /// The environment the session was given (where the kubeconfig and the home directory are).
    const EnvironmentVariables& environmentVariables() const { return environment_.variables; }
    const std::optional<std::string>& requestedContext() const { return requestedContext_; }
    const std::optional<std::string>& namespaceDiscoveryError() const { return namespaceDiscoveryError_; }
    bool discoveryComplete() const { return discoveryComplete_; }

    /// The window consumes the pending selections and clears them.
    void setPendingRowSelection(std::optional<std::string> rowID);
    void setPendingNameSelection(std::optional<PendingNameSelection> selection);

    /// How many of the session's own tasks have not yet really ended (a cancelled task ends a
    /// little after its cancellation).
    std::size_t runningTaskCount() const { return tasks_.runningCount(); }

    async::Signal<void()> phaseChanged;
    async::Signal<void()> contextsChanged;
    async::Signal<void()> currentContextNameChanged;
    async::Signal<void()> listedNamespacesChanged;
    async::Signal<void()> namespaceWatcherChanged;
    async::Signal<void()> namespaceScopeChanged;
    async::Signal<void()> clientChanged;
    async::Signal<void()> dynamicClientChanged;
    async::Signal<void()> clientConfigChanged;
    async::Signal<void()> catalogChanged;
    async::Signal<void()> navigatorChanged;
    async::Signal<void()> discoveryErrorChanged;
    async::Signal<void()> selectedKindChanged;
    async::Signal<void()> pendingRowSelectionChanged;
    async::Signal<void()> pendingNameSelectionChanged;
    async::Signal<void()> labelSelectorChanged;
    async::Signal<void()> fieldSelectorChanged;
    async::Signal<void()> favoriteKindIDsChanged;
    async::Signal<void()> safetyLevelChanged;
    async::Signal<void()> resourceWatcherChanged;
    async::Signal<void()> activeMainWatcherChanged;
    async::Signal<void()> kubeConfigChanged;
    async::Signal<void()> connectTaskChanged;
    async::Signal<void()> crdWatchTaskChanged;
    async::Signal<void()> catalogRefreshTaskChanged;
    async::Signal<void()> configWatcherChanged;
    async::Signal<void()> activeContextSignatureChanged;
    async::Signal<void()> accessRulesTaskChanged;
    async::Signal<void()> metricsDetectTaskChanged;
    async::Signal<void()> lastDiscoveryDurationChanged;
    async::Signal<void()> requestedContextChanged;
    async::Signal<void()> namespaceDiscoveryErrorChanged;
    async::Signal<void()> discoveryCompleteChanged;

private:
    struct PassKey {};

public:
    ClusterSession(PassKey, Environment environment);

private:
    using Clock = std::chrono::steady_clock;

    // Lifecycle steps shared by bind, loss of the context and teardown.
    void startConfigWatcher();
    void resetLiveState(bool clearCatalogRefresh);
    // Drops both clients from the session and hands them back for shutting down.
    std::pair<std::optional<KubeClient>, std::optional<client::DynamicClient>> dropClients();
    static void shutDownClients(const std::optional<KubeClient>& typed, const std::optional<client::DynamicClient>& rest);
    void takeKubeConfig(kube::KubeConfig config);

    // Reading the kubeconfig off the main thread.
    void startKubeConfigRead(boost::asio::awaitable<void> read);
    // After a read's await: false when the read was superseded or the session is gone; else
    // `self` holds the session and the read is over.
    static bool finishKubeConfigRead(const std::weak_ptr<ClusterSession>& weak,
                                     const boost::asio::cancellation_state& state,
                                     std::shared_ptr<ClusterSession>& self);
    static boost::asio::awaitable<std::optional<kube::KubeConfig>> readKubeConfig(std::filesystem::path path,
                                                                                std::string& error);
    static boost::asio::awaitable<void> firstLoad(std::weak_ptr<ClusterSession> weak, std::filesystem::path path);
    static boost::asio::awaitable<void> reread(std::weak_ptr<ClusterSession> weak, std::filesystem::path path);
    static boost::asio::awaitable<void> followChange(std::weak_ptr<ClusterSession> weak, std::filesystem::path path);
    void bindLoaded(kube::KubeConfig config, const std::filesystem::path& path);
    void applyReloadedKubeConfig(std::optional<kube::KubeConfig> config, const std::string& error);
    void applyChangedKubeConfig(kube::KubeConfig config);
    void followPendingChange();

    // Connect sequence.
    void startCRDWatch(const client::DynamicClient& client);
    void restoreNamespaceScope(const std::string& contextName);
    std::optional<std::string> contextNamespace(const std::string& contextName) const;
    void publishClients(const KubeClient& typed, const client::DynamicClient& rest,
                        const kube::ClientConfiguration& config);
    void startMetricsProbe(const client::DynamicClient& rest);
    void finishConnect(const std::string& contextName);
    static boost::asio::awaitable<void> connect(std::weak_ptr<ClusterSession> weak,
                                                std::optional<KubeClient> previousClient,
                                                std::optional<client::DynamicClient> previousDynamicClient,
                                                std::string contextName);
    static boost::asio::awaitable<void> discover(std::weak_ptr<ClusterSession> weak, client::DynamicClient rest,
                                                 std::string contextName);
    // `task` names the refresh's own handle once it has been started.
    static boost::asio::awaitable<void> catalogRefresh(std::weak_ptr<ClusterSession> weak,
                                                       std::shared_ptr<const Task> task);
    static boost::asio::awaitable<void> reviewAccess(std::weak_ptr<ClusterSession> weak, std::string namespaceName,
                                                     client::DynamicClient client);

    // Tasks.
    Task spawn(boost::asio::awaitable<void> body, const char* name);
    void cancel(const std::optional<Task>& task);

    // Setters: the first group notifies on a change only, the second on every assignment.
    void setPhase(ConnectionPhase phase);
    void setContexts(std::vector<KubeContextEntry> contexts);
    void setCurrentContextName(std::optional<std::string> name);
    void setListedNamespaces(std::vector<std::string> names);
    void setNamespaceScope(std::optional<NamespaceScope> scope);
    void setCatalog(std::vector<client::ResourceKind> catalog);
    void setDiscoveryError(std::optional<std::string> error);
    void setSelectedKind(std::optional<client::ResourceKind> kind);
    void setLabelSelector(std::optional<std::string> selector);
    void setFieldSelector(std::optional<std::string> selector);
    void setFavoriteKindIDs(std::vector<std::string> ids);
    void setResourceWatcher(std::shared_ptr<watch::ResourceWatcher> watcher);
    void setConnectTask(std::optional<Task> task);
    void setCRDWatchTask(std::optional<Task> task);
    void setCatalogRefreshTask(std::optional<Task> task);
    void setActiveContextSignature(std::optional<KubeConfigStore::ContextSignature> signature);
    void setAccessRulesTask(std::optional<Task> task);
    void setMetricsDetectTask(std::optional<Task> task);
    void setLastDiscoveryDuration(std::optional<Duration> duration);
    void setRequestedContext(std::optional<std::string> name);
    void setNamespaceDiscoveryError(std::optional<std::string> error);
    void setDiscoveryComplete(bool complete);

    void setNamespaceWatcher(watch::WatchMultiplexer::Lease watcher);
    void setClient(std::optional<KubeClient> client);
    void setDynamicClient(std::optional<client::DynamicClient> client);
    void setClientConfig(std::optional<kube::ClientConfiguration> config);
    void setNavigator(std::optional<client::ResourceNavigator> navigator);
    void setActiveMainWatcher(watch::WatchMultiplexer::Lease watcher);
    void setKubeConfig(std::optional<kube::KubeConfig> config);
    void setConfigWatcher(std::shared_ptr<KubeConfigWatcher> watcher);

    Environment environment_;
    ConnectionPhase phase_ = ConnectionPhase::idle();
    std::vector<KubeContextEntry> contexts_;
    std::optional<std::string> currentContextName_;
    std::vector<std::string> listedNamespaces_;
    watch::WatchMultiplexer::Lease namespaceWatcher_;
    std::optional<NamespaceScope> namespaceScope_;
    std::optional<KubeClient> client_;
    std::optional<client::DynamicClient> dynamicClient_;
    std::shared_ptr<watch::WatchClient> watchClient_; // the watchers' view of dynamicClient_
    std::optional<kube::ClientConfiguration> clientConfig_;
    std::vector<client::ResourceKind> catalog_;
    std::optional<client::ResourceNavigator> navigator_;
    std::optional<std::string> discoveryError_;
    std::optional<client::ResourceKind> selectedKind_;
    std::optional<std::string> pendingRowSelection_;
    std::optional<PendingNameSelection> pendingNameSelection_;
    std::optional<std::string> labelSelector_;
    std::optional<std::string> fieldSelector_;
    std::vector<std::string> favoriteKindIDs_;
    SafetyLevel safetyLevel_ = SafetyLevel::guarded;
    std::shared_ptr<PodWatcher> podWatcher_;
    std::shared_ptr<watch::WatchMultiplexer> watchMultiplexer_;
    std::shared_ptr<watch::ResourceWatcher> resourceWatcher_;
    watch::WatchMultiplexer::Lease activeMainWatcher_;
    std::shared_ptr<AccessReviewCache> access_;
    std::shared_ptr<PortForwardCenter> portForwards_;
    std::shared_ptr<ConditionHistoryStore> conditionHistory_;
    std::shared_ptr<MetricsStore> metrics_;
    std::shared_ptr<RestartHistoryStore> restartHistory_;
    std::optional<kube::KubeConfig> kubeConfig_;
    std::optional<Task> connectTask_;
    std::optional<Task> crdWatchTask_;
    std::optional<Task> catalogRefreshTask_;
    std::shared_ptr<KubeConfigWatcher> configWatcher_;
    std::optional<KubeConfigStore::ContextSignature> activeContextSignature_;
    std::optional<Task> accessRulesTask_;
    std::optional<Task> metricsDetectTask_;
    std::optional<Duration> lastDiscoveryDuration_;
    std::shared_ptr<UserDefaults> defaults_;
    SessionPreferences preferences_;
    std::optional<std::string> requestedContext_;
    std::optional<std::string> namespaceDiscoveryError_;
    bool discoveryComplete_ = false;
    std::optional<Task> readTask_;  // the kubeconfig read under way
    bool changedDuringRead_ = false; // a change event came while it ran
    async::OwnedTasks tasks_; // last: cancelled first when the session goes
};

} // namespace dorvane
