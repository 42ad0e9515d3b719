// The inspector's model of one object the detector found: its Events, the controller nudge and
// whether the session still allows the actions. A nudge is a write like every other: it names the
// object's UID, is refused once the session's client is not the one of the sweep that found the
// object, and sweeps again after it succeeded.
#pragma once

#include "Dorvane/detector/StuckObject.h"
#include "Dorvane/session/KubeClient.h"
#include "Dorvane/writes/WriteAction.h"
#include "Platform/async/OwnedTasks.h"
#include "Platform/async/Signal.h"
#include "Platform/async/WeakOwner.h"
#include "Platform/kube/models/Event.h"

#include <boost/asio/awaitable.hpp>
#include <boost/signals2/connection.hpp>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace dorvane::detector {

class StuckDeleteModel;

class StuckObjectDetailModel {
public:
    static constexpr std::string_view connectionChangedText = "Connection changed. Rescan before intervening.";

    /// Main thread only; for the record of `objectID` in `model`.
    StuckObjectDetailModel(std::shared_ptr<StuckDeleteModel> model, std::string objectID);
    ~StuckObjectDetailModel();
    StuckObjectDetailModel(const StuckObjectDetailModel&) = delete;
    StuckObjectDetailModel& operator=(const StuckObjectDetailModel&) = delete;

    const std::string& objectID() const { return objectID_; }
    /// The model's current record of the object; none once a sweep no longer finds it.
    const StuckObject* object() const;
    StuckDeleteModel& model() const { return *model_; }

    /// Lists the object's Events once; without the session's typed client nothing happens.
    void loadEvents();
    const std::optional<std::vector<kube::Event>>& events() const { return events_; }
    const std::optional<std::string>& eventsError() const { return eventsError_; }

    /// Blocked while the session's client is not the object's `sourceClient`, or while the access
    /// review says no to patching the kind in the object's namespace.
    bool isActionBlocked() const;
    /// Why the actions are blocked; empty when they are not.
    std::string blockedReason() const;

    /// Sends the nudge unless blocked or one is running.
    void nudge();
    const writes::WriteOutcome& nudgeOutcome() const { return nudge_.outcome(); }
    void dismissNudgeWarnings() { nudge_.dismissWarnings(); }

    /// The command line of the nudge, for display and copying.
    std::string nudgeCommand() const;
    /// "nudge-" and the milliseconds since 1970, truncated toward zero.
    static std::string nudgeValue(std::chrono::system_clock::time_point now);

    /// Leaves the detector for the object's table, with the object selected.
    void openInClusterView() const;
    void openOwner(const StuckObject::OwnerLink& owner) const;

    /// The events, the nudge or the blocked state changed.
    async::Signal<void()> changed;

private:
    static boost::asio::awaitable<void> fetchEvents(async::WeakOwner<StuckObjectDetailModel> owner,
                                                    std::optional<KubeClient> client,
                                                    std::optional<std::string> namespaceName, std::string name,
                                                    std::string kind, std::string uid);

    std::shared_ptr<StuckDeleteModel> model_;
    std::string objectID_;
    std::optional<std::vector<kube::Event>> events_;
    std::optional<std::string> eventsError_;
    bool eventsRequested_ = false;
    writes::WriteAction nudge_;
    boost::signals2::scoped_connection nudgeChanged_;
    async::OwnerAnchor<StuckObjectDetailModel> anchor_{*this};
    async::OwnedTasks tasks_; // last: cancelled first
};

} // namespace dorvane::detector
