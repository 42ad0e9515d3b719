// What the pod subresources and the metrics API keep per server: the settings a test made, the running
// port forwards, the backends they reach, and the endpoint slice controller.
#pragma once

#include "tests/support/subresources/PodFiles.h"
#include "tests/support/subresources/SubresourceTypes.h"

#include <boost/asio/any_io_executor.hpp>
#include <boost/json/object.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace dorvane::async {
class PinnedLoopGroup;
}

namespace kubetest {

struct ServerState;
class PortBackends;
class EndpointSliceController;

// A running port forward, as far as the kill switch needs it.
class KillableSession {
public:
    virtual ~KillableSession() = default;
    // Drops the connection abruptly, from any thread.
    virtual void kill(ConnectionDrop how) = 0;
};

class SubresourceState {
public:
    SubresourceState();
    ~SubresourceState();
    SubresourceState(const SubresourceState&) = delete;
    SubresourceState& operator=(const SubresourceState&) = delete;

    // Serves the metrics group and starts keeping endpoint slices current; once, after the first seeding.
    void start(ServerState& state);
    void stop();

    void setLogScript(const std::string& ns, const std::string& pod, const std::string& container, LogScript script);
    // Gives the log of a container that has no script of its own (a scenario's generated logs).
    using LogSource = std::function<std::optional<LogScript>(const boost::json::object& pod, const std::string& container)>;
    void setLogSource(LogSource source);
    // The container's script, else what the log source makes of it, else an empty log.
    LogScript logOf(const boost::json::object& pod, const std::string& container) const;

    void setExecProtocol(ExecProtocol protocol);
    ExecProtocol execProtocol() const;

    // Whether a port-forward WebSocket may carry SPDY (`SPDY/3.1+portforward.k8s.io`); declined, the
    // upgrade is refused as by an API server from before the tunnel.
    void setPortForwardTunnel(bool accepted);
    bool portForwardTunnel() const;

    void setPortBackend(const std::string& ns, const std::string& pod, std::uint16_t port, const PortBackend& backend);
    // Gives the server behind a port of a stored pod that has no backend of its own (a scenario's
    // listeners), started on the first connection to it; none leaves the port refusing connections.
    using PortSource = std::function<std::optional<PortBackend>(const boost::json::object& pod, std::uint16_t port)>;
    void setPortSource(PortSource source);
    // The 127.0.0.1 port of the backend serving that pod port, none when there is none.
    std::optional<std::uint16_t> backendPort(const std::string& ns, const std::string& pod, std::uint16_t port) const;

    // The one loop, apart from every connection's, that port forwards read and write their backends on.
    boost::asio::any_io_executor backendExecutor();

    void addForward(const std::shared_ptr<KillableSession>& session);
    // Running exec connections, for the switch that drops them all.
    void addExec(const std::shared_ptr<KillableSession>& session);
    std::size_t killExecs();
    std::size_t openExecs() const;
    // The files exec's `cat` reads.
    PodFiles& files() { return files_; }
    std::size_t killForwards(ConnectionDrop how);
    std::size_t openForwards() const;

    void setPodUsage(const std::string& ns, const std::string& pod, std::vector<ContainerUsage> containers);
    void setNodeUsage(const std::string& node, ContainerUsage usage);
    std::optional<std::vector<ContainerUsage>> podUsage(const std::string& ns, const std::string& pod) const;
    std::map<std::pair<std::string, std::string>, std::vector<ContainerUsage>> allPodUsage() const;
    std::map<std::string, ContainerUsage> allNodeUsage() const;
    void setMetricsState(MetricsState state);
    MetricsState metricsState() const;

    // Held across an eviction's budget check and its delete, so two evictions cannot both spend one disruption.
    std::mutex& evictionMutex() { return evictionMutex_; }

private:
    void serveMetricsGroup(bool serve);
    std::size_t killAll(std::vector<std::weak_ptr<KillableSession>>& sessions, ConnectionDrop how);

    mutable std::mutex mutex_;
    ServerState* state_ = nullptr;
    std::map<std::tuple<std::string, std::string, std::string>, LogScript> logs_;
    LogSource logSource_;
    ExecProtocol execProtocol_ = ExecProtocol::v5;
    bool portForwardTunnel_ = true;
    mutable std::map<std::tuple<std::string, std::string, std::uint16_t>, std::uint16_t> backendPorts_;
    PortSource portSource_;
    std::vector<std::weak_ptr<KillableSession>> forwards_;
    std::vector<std::weak_ptr<KillableSession>> execs_;
    PodFiles files_;
    std::map<std::pair<std::string, std::string>, std::vector<ContainerUsage>> podUsage_;
    std::map<std::string, ContainerUsage> nodeUsage_;
    MetricsState metrics_ = MetricsState::installed;
    std::mutex evictionMutex_;
    mutable std::unique_ptr<PortBackends> backends_;
    std::unique_ptr<dorvane::async::PinnedLoopGroup> backendLoop_;
    std::unique_ptr<EndpointSliceController> slices_;
};

}  // namespace kubetest
