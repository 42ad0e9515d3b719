// What the inspector of a cluster window decides and loads for the object it shows, apart from its
// widgets: the tabs offered and chosen, the identity of the selection, the pod it shows, and the two
// loads (the object and its Events), each keyed so that a new selection, a new version of the
// object or a Retry starts it again and an answer for an earlier key is dropped.
//
// Main thread only; the loads run on the main executor and suspend only on the network.
#pragma once

#include "Dorvane/client/ResourceKind.h"
#include "Dorvane/details/DetailLoadState.h"
#include "Dorvane/details/ObjectLoad.h"
#include "Dorvane/session/KubeClient.h"
#include "Dorvane/stores/ForwardablePort.h"
#include "Dorvane/watch/DetailIdentity.h"
#include "Dorvane/watch/RowItem.h"
#include "Platform/async/OwnedTasks.h"
#include "Platform/async/Signal.h"
#include "Platform/kube/models/Event.h"
#include "Platform/kube/models/Pod.h"

#include <boost/asio/awaitable.hpp>

#include <array>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace dorvane {
class ClusterSession;
}

namespace dorvane::details {

class GenericDetailModel {
public:
    enum class Tab { overview, logs, exec, events, yaml };
    static constexpr std::array<Tab, 5> allTabs{Tab::overview, Tab::logs, Tab::exec, Tab::events, Tab::yaml};
    /// "Overview", "Logs", "Exec", "Events", "YAML".
    static std::string_view tabName(Tab tab);
    /// Exactly one of the five names, letter case included.
    static std::optional<Tab> tabNamed(std::string_view name);
    /// Core pods: all five; every other kind (a "pods" of another group too): Overview, Events, YAML.
    static std::vector<Tab> tabsFor(const client::ResourceKind& kind);

    /// The object shown: its kind, the row it was selected as, and the live Pod the pod table
    /// hands in (used only while it matches the row).
    struct Shown {
        client::ResourceKind kind;
        watch::RowItem row;
        std::optional<kube::Pod> suppliedPod;
    };

    using EventList = std::vector<kube::Event>;

    /// Where the window's chosen tab is kept across runs, in the user defaults.
    static constexpr std::string_view storedTabKey = "dorvane.detailTab";

    /// `storedTab` is the window's: all detail views of one window share it. `builtTabs` are the
    /// tabs whose content exists; the others are never offered.
    GenericDetailModel(std::shared_ptr<ClusterSession> session, std::shared_ptr<std::string> storedTab,
                       std::set<Tab> builtTabs, Shown shown);
    ~GenericDetailModel();
    GenericDetailModel(const GenericDetailModel&) = delete;
    GenericDetailModel& operator=(const GenericDetailModel&) = delete;

    /// Shows another row, or a new version of the same one; the loads start again when their keys
    /// change, keeping the previous value while the same selection reloads.
    void show(Shown shown);

    ClusterSession& session() const { return *session_; }
    const std::shared_ptr<ClusterSession>& sharedSession() const { return session_; }
    const client::ResourceKind& kind() const { return shown_.kind; }
    const watch::RowItem& row() const { return shown_.row; }

    /// The tabs offered, in order: the kind's tabs that are built.
    std::vector<Tab> availableTabs() const;
    /// The first offered tab named by the stored tab, else Overview; the stored text is kept.
    Tab selectedTab() const;
    const std::string& storedTab() const { return *storedTab_; }
    /// Writes the tab's name, whether or not this kind offers it.
    void select(Tab tab);
    /// select() for one of the five names; nothing for any other text.
    void selectTab(std::string_view name);

    /// Context (empty without one), kind id, and the row's UID or else its id.
    watch::DetailIdentity identity() const;
    /// The supplied Pod while it matches the row by UID, name and namespace; else the loaded one.
    const kube::Pod* pod() const;
    /// The regular containers' names, then the init containers', from pod() or the loaded JSON.
    std::vector<std::string> containerNames() const;
    /// What the port-forward control offers: a core pod's declared ports (of pod(), else of the
    /// loaded JSON), a core Service's ports from its loaded JSON; empty while nothing is loaded.
    std::vector<ForwardablePort> forwardablePorts() const;
    /// "<context>|<kind id>|<row id>|<resource version>|<retry>".
    std::string loadKey() const;
    /// loadKey(), "|", the events retry counter.
    std::string eventsTaskID() const;
    /// The key the condition history keeps this object's transitions under.
    std::string historyKey() const;

    /// The object loaded for this selection, none while it loads or after a first failure.
    const LoadedDetail* loaded() const { return payload_.value(identity()); }
    /// The object load's failure for this selection; a loaded value beside it is stale.
    std::optional<std::string> loadFailure() const { return payload_.failure(identity()); }
    const EventList* events() const { return eventPayload_.value(identity()); }
    std::optional<std::string> eventsFailure() const { return eventPayload_.failure(identity()); }

    /// Loads the object (and so its Events) again.
    void retryLoad();
    /// Loads the Events again.
    void retryEvents();

    /// After a change of what is shown or loaded.
    async::Signal<void()> changed;
    /// After the selected tab or the offered tabs changed.
    async::Signal<void()> tabChanged;

private:
    struct State;
    void restartLoads(bool objectKeyChanged);
    static boost::asio::awaitable<void> runObjectLoad(std::weak_ptr<State> weak, DetailLoadState<LoadedDetail>::Request request,
                                                      std::optional<client::DynamicClient> client, Shown shown,
                                                      std::string historyKey);
    static boost::asio::awaitable<void> runEventsLoad(std::weak_ptr<State> weak, DetailLoadState<EventList>::Request request,
                                                      std::optional<KubeClient> client, Shown shown);

    std::shared_ptr<ClusterSession> session_;
    std::shared_ptr<std::string> storedTab_;
    std::set<Tab> builtTabs_;
    Shown shown_;
    DetailLoadState<LoadedDetail> payload_;
    DetailLoadState<EventList> eventPayload_;
    int retry_ = 0;
    int eventsRetry_ = 0;
    std::string runningLoadKey_;
    std::string runningEventsKey_;
    std::optional<async::OwnedTasks::TaskId> objectTask_;
    std::optional<async::OwnedTasks::TaskId> eventsTask_;
    std::shared_ptr<State> state_; // held weakly by the loads
    async::OwnedTasks tasks_;      // last: cancelled first
};

} // namespace dorvane::details
