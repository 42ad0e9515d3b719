// The stuck-deletion detector of one cluster window: sweeps every kind served with list and watch
// (Events excepted) as metadata-only lists, at most 12 at once, keeps the objects that carry a
// deletion timestamp, checks each owner they name with one GET per distinct owner, and publishes
// the result in one main-thread step, unless the sweep was cancelled or the session's client was
// replaced meanwhile. It runs no timer: a sweep runs when someone asks for one.
#pragma once

#include "Dorvane/client/DynamicClient.h"
#include "Dorvane/client/ResourceKind.h"
#include "Dorvane/detector/StuckObject.h"
#include "Dorvane/detector/TerminatingList.h"
#include "Platform/async/OwnedTasks.h"
#include "Platform/async/Signal.h"

#include <boost/asio/awaitable.hpp>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dorvane {
class ClusterSession;
}

namespace dorvane::detector {

class StuckDeleteModel : public std::enable_shared_from_this<StuckDeleteModel> {
public:
    static constexpr std::string_view thresholdKey = "dorvane.stuckDeleteThresholdSeconds";
    static constexpr double defaultThresholdSeconds = 300;
    static constexpr std::size_t listsInFlight = 12;
    static constexpr const char* metadataListAccept = "application/json;as=PartialObjectMetadataList;g=meta.k8s.io;v=v1";

    /// What one owner probe found.
    struct OwnerProbe {
        enum class Case { found, missing, unknown };
        Case kind = Case::unknown;
        std::string uid; // found
        bool operator==(const OwnerProbe&) const = default;
    };

    /// Main thread only; the threshold is read from the session's user defaults once, here.
    static std::shared_ptr<StuckDeleteModel> create(std::shared_ptr<ClusterSession> session);
    explicit StuckDeleteModel(std::shared_ptr<ClusterSession> session);
    StuckDeleteModel(const StuckDeleteModel&) = delete;
    StuckDeleteModel& operator=(const StuckDeleteModel&) = delete;

    /// One sweep in the caller's task; returns at once without effect when not connected or while
    /// another sweep runs. Holds the model weakly.
    boost::asio::awaitable<void> scan();
    /// scan() in a task of the model's own, so that it outlives the view that asked for it.
    void startScan();

    /// The objects of `found` at least `thresholdSeconds` old at the last publication (now, before
    /// one), earliest deletion first; equal times keep their order.
    std::vector<StuckObject> visibleObjects() const;
    const StuckObject* object(const std::string& id) const;

    const std::shared_ptr<ClusterSession>& session() const { return session_; }
    const std::vector<StuckObject>& found() const { return found_; }
    bool isScanning() const { return isScanning_; }
    bool hasScanned() const { return hasScanned_; }
    const std::optional<kube::Timestamp>& lastScan() const { return lastScan_; }
    std::int64_t kindsScanned() const { return kindsScanned_; }
    std::int64_t kindsSkipped() const { return kindsSkipped_; }
    double thresholdSeconds() const { return thresholdSeconds_; }
    const std::optional<std::string>& selectedID() const { return selectedID_; }

    void setThresholdSeconds(double seconds);
    void setSelectedID(std::optional<std::string> id);

    // The rules of a sweep, pure.
    /// The kinds swept, in catalogue order: verbs list and watch, resource not "events".
    static std::vector<client::ResourceKind> sweptKinds(const std::vector<client::ResourceKind>& catalog);
    /// The first catalogue kind of the owner's group and kind name; the version is not compared.
    static std::optional<client::ResourceKind> ownerKind(const std::vector<client::ResourceKind>& catalog,
                                                         const RawOwner& owner);
    /// "<kind id>|<namespace, for a namespaced kind and an object that has one>|<owner name>".
    static std::string probeKey(const client::ResourceKind& kind, const std::optional<std::string>& itemNamespace,
                                const std::string& ownerName);
    /// The owner as the sweep judges it, by the first of the nine rules that holds.
    static StuckObject::OwnerLink ownerLink(const RawOwner& owner, const std::optional<client::ResourceKind>& kind,
                                            const std::optional<std::string>& itemNamespace,
                                            const std::map<std::string, OwnerProbe>& probes);

    // Signals, on the main thread.
    async::Signal<void()> changed;           // found, the counters, the scan flags
    async::Signal<void()> thresholdChanged;
    async::Signal<void()> selectionChanged;

private:
    struct KindSweep {
        bool ok = false;
        std::vector<TerminatingItem> items;
    };
    static boost::asio::awaitable<void> run(std::weak_ptr<StuckDeleteModel> owner);
    static boost::asio::awaitable<KindSweep> sweep(client::DynamicClient client, client::ResourceKind kind);
    static boost::asio::awaitable<OwnerProbe> probe(client::DynamicClient client, std::string path);
    void setScanning(bool scanning);

    std::shared_ptr<ClusterSession> session_;
    std::vector<StuckObject> found_;
    bool isScanning_ = false;
    bool hasScanned_ = false;
    std::optional<kube::Timestamp> lastScan_;
    std::int64_t kindsScanned_ = 0;
    std::int64_t kindsSkipped_ = 0;
    double thresholdSeconds_ = defaultThresholdSeconds;
    std::optional<std::string> selectedID_;
    async::OwnedTasks tasks_; // last: cancelled first
};

} // namespace dorvane::detector
