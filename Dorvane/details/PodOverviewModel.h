// The pod overview's own work: its Events load, keyed by context, UID and a retry counter (a new
// version of the same pod does not reload them), and the recording of the pod's conditions in the
// session's history on every new resource version.
//
// Main thread only; the load runs on the main executor.
#pragma once

#include "Dorvane/details/DetailLoadState.h"
#include "Dorvane/session/KubeClient.h"
#include "Platform/async/OwnedTasks.h"
#include "Platform/async/Signal.h"
#include "Platform/kube/models/Event.h"
#include "Platform/kube/models/Pod.h"

#include <boost/asio/awaitable.hpp>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace dorvane {
class ClusterSession;
}

namespace dorvane::details {

class PodOverviewModel {
public:
    using EventList = std::vector<kube::Event>;

    PodOverviewModel(std::shared_ptr<ClusterSession> session, kube::Pod pod);
    ~PodOverviewModel();
    PodOverviewModel(const PodOverviewModel&) = delete;
    PodOverviewModel& operator=(const PodOverviewModel&) = delete;

    /// A new version of the shown pod.
    void setPod(kube::Pod pod);
    const kube::Pod& pod() const { return pod_; }
    const std::shared_ptr<ClusterSession>& session() const { return session_; }

    watch::DetailIdentity identity() const;
    /// "<context>|<uid>|<retry>".
    std::string eventsKey() const;
    const EventList* events() const { return eventPayload_.value(identity()); }
    std::optional<std::string> eventsFailure() const { return eventPayload_.failure(identity()); }
    void retryEvents();

    static constexpr const char* notConnectedText = "Not connected. Reconnect the cluster, then retry.";

    /// After the pod or its Events changed.
    async::Signal<void()> changed;

private:
    struct State;
    void follow();
    void recordConditions();
    static boost::asio::awaitable<void> load(std::weak_ptr<State> weak, DetailLoadState<EventList>::Request request,
                                             std::optional<KubeClient> client, kube::Pod pod);

    std::shared_ptr<ClusterSession> session_;
    kube::Pod pod_;
    DetailLoadState<EventList> eventPayload_;
    int eventsRetry_ = 0;
    std::string runningKey_;
    std::optional<std::string> recordedVersion_;
    std::optional<async::OwnedTasks::TaskId> task_;
    std::shared_ptr<State> state_; // held weakly by the load
    async::OwnedTasks tasks_;      // last: cancelled first
};

} // namespace dorvane::details
