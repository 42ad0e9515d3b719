// The state behind the Fleet window: the kubeconfig's contexts, the latest probe state of each, the
// expiry of each context's client certificate and the error of the last kubeconfig read.
#pragma once

#include "Dorvane/client/TransportLimits.h"
#include "Dorvane/fleet/FleetProbe.h"
#include "Dorvane/fleet/FleetScheduler.h"
#include "Dorvane/session/KubeContextEntry.h"
#include "Platform/async/Signal.h"
#include "Platform/kube/Iso8601.h"
#include "Platform/kube/KubeConfig.h"
#include "Platform/system/EnvironmentVariables.h"

#include <boost/asio/any_io_executor.hpp>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace dorvane::fleet {

/// Confined to the main thread. It reads the kubeconfig itself, never through a cluster session, and
/// builds each probe's client configuration by the call a session connects with.
class FleetModel : public std::enable_shared_from_this<FleetModel> {
public:
    struct Probing {
        friend bool operator==(const Probing&, const Probing&) = default;
    };
    struct Reachable {
        FleetProbe::Snapshot snapshot;
        kube::Timestamp at; // when the outcome was recorded
        friend bool operator==(const Reachable&, const Reachable&) = default;
    };
    struct Unreachable {
        FleetProbe::Unreachable reason;
        kube::Timestamp at;
        friend bool operator==(const Unreachable&, const Unreachable&) = default;
    };
    using ItemState = std::variant<Probing, Reachable, Unreachable>;

    struct Options {
        /// Where KUBECONFIG and the home directory come from.
        EnvironmentVariables environment;
        /// The probes' client limits (the read deadline shortened in tests and benchmarks).
        client::TransportLimits probeLimits = client::TransportLimits::standard();
        /// The probe itself; FleetProbe::probe when empty.
        FleetScheduler::Probe probe;
        /// The wall clock the outcomes are dated by.
        std::function<kube::Timestamp()> clock;
    };

    static std::shared_ptr<FleetModel> create(Options options, boost::asio::any_io_executor executor);
    /// The system's wall clock, the default of Options::clock.
    static kube::Timestamp wallClock();
    FleetModel(Options options, boost::asio::any_io_executor executor);

    const std::vector<KubeContextEntry>& contexts() const { return contexts_; }
    const std::map<std::string, ItemState>& states() const { return states_; }
    const std::map<std::string, kube::Timestamp>& clientCertExpiry() const { return clientCertExpiry_; }
    const std::optional<std::string>& loadError() const { return loadError_; }
    const std::optional<kube::KubeConfig>& kubeConfig() const { return kubeConfig_; }
    bool stopped() const { return stopped_; }
    void setStopped(bool stopped) { stopped_ = stopped; }
    /// The kubeconfig file the model reads, worked out afresh each call.
    std::filesystem::path kubeconfigPath() const;

    /// Reads the kubeconfig and probes every context; on failure stops, empties and keeps the error.
    void load();
    /// Marks every context probing and schedules them all; nothing without a kubeconfig.
    void probeAll();
    /// Probes one listed context again; nothing while stopped.
    void reprobe(const std::string& name);
    /// Reads the kubeconfig again without probing: gone contexts are forgotten, new ones have no state.
    void refreshContexts();
    /// Stores an outcome with the current time (the scheduler's results).
    void record(const FleetProbe::Outcome& outcome, const std::string& name);
    /// Built on first use.
    FleetScheduler& scheduler();
    /// The window goes away: stopped, and every probe cancelled unreported.
    void stopProbing();

    /// Any observed field changed.
    async::Signal<void()> changed;

private:
    struct ReadResult {
        std::optional<kube::KubeConfig> config;
        std::string error;
    };
    ReadResult read() const;
    void adopt(kube::KubeConfig config);
    std::optional<kube::ClientConfiguration> prepare(const std::string& name) const;

    Options options_;
    boost::asio::any_io_executor executor_;
    std::vector<KubeContextEntry> contexts_;
    std::map<std::string, ItemState> states_;
    std::map<std::string, kube::Timestamp> clientCertExpiry_;
    std::optional<std::string> loadError_;
    std::optional<kube::KubeConfig> kubeConfig_;
    bool stopped_ = false;
    std::shared_ptr<FleetScheduler> scheduler_;
};

} // namespace dorvane::fleet
