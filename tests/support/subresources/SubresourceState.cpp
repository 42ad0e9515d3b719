#include "tests/support/subresources/SubresourceState.h"

#include "tests/support/Json.h"
#include "tests/support/ServerState.h"
#include "tests/support/subresources/EndpointSliceController.h"
#include "tests/support/subresources/PortBackends.h"
#include "Platform/async/PinnedLoopGroup.h"

#include <algorithm>

namespace kubetest {
namespace {

ResourceType metricsType(const std::string& resource, const std::string& kind, bool namespaced) {
    ResourceType type;
    type.group = "metrics.k8s.io";
    type.version = "v1beta1";
    type.resource = resource;
    type.kind = kind;
    type.singular = "";
    type.namespaced = namespaced;
    type.verbs = {"get", "list"};
    return type;
}

}  // namespace

SubresourceState::SubresourceState() : backendLoop_(std::make_unique<dorvane::async::PinnedLoopGroup>(1)) {}

SubresourceState::~SubresourceState() { stop(); }

void SubresourceState::start(ServerState& state) {
    {
        std::lock_guard lock(mutex_);
        if (state_) return;
        state_ = &state;
    }
    serveMetricsGroup(metricsState() != MetricsState::notInstalled);
    slices_ = std::make_unique<EndpointSliceController>(state);
}

void SubresourceState::stop() {
    slices_.reset();
    killForwards(ConnectionDrop::close);
    // After the connections' loops: what a forward still holds there lets go of its backends first.
    if (backendLoop_) backendLoop_->shutdown();
    backends_.reset();
}

boost::asio::any_io_executor SubresourceState::backendExecutor() { return backendLoop_->next().get_executor(); }

void SubresourceState::serveMetricsGroup(bool serve) {
    if (!state_) return;
    if (serve) {
        if (state_->registry.find("metrics.k8s.io", "v1beta1", "nodes")) return;
        state_->registry.serve(metricsType("nodes", "NodeMetrics", false));
        state_->registry.serve(metricsType("pods", "PodMetrics", true));
    } else {
        state_->registry.withdraw("metrics.k8s.io");
    }
}

void SubresourceState::setLogScript(const std::string& ns, const std::string& pod, const std::string& container,
                                    LogScript script) {
    std::lock_guard lock(mutex_);
    logs_[{ns, pod, container}] = std::move(script);
}

void SubresourceState::setLogSource(LogSource source) {
    std::lock_guard lock(mutex_);
    logSource_ = std::move(source);
}

LogScript SubresourceState::logOf(const boost::json::object& pod, const std::string& container) const {
    LogSource source;
    {
        std::lock_guard lock(mutex_);
        auto found = logs_.find({json::text(pod, "metadata.namespace"), json::text(pod, "metadata.name"), container});
        if (found != logs_.end()) return found->second;
        source = logSource_;
    }
    if (source)
        if (auto made = source(pod, container)) return std::move(*made);
    return {};
}

void SubresourceState::setExecProtocol(ExecProtocol protocol) {
    std::lock_guard lock(mutex_);
    execProtocol_ = protocol;
}

ExecProtocol SubresourceState::execProtocol() const {
    std::lock_guard lock(mutex_);
    return execProtocol_;
}

void SubresourceState::setPortForwardTunnel(bool accepted) {
    std::lock_guard lock(mutex_);
    portForwardTunnel_ = accepted;
}

bool SubresourceState::portForwardTunnel() const {
    std::lock_guard lock(mutex_);
    return portForwardTunnel_;
}

void SubresourceState::setPortBackend(const std::string& ns, const std::string& pod, std::uint16_t port,
                                      const PortBackend& backend) {
    std::lock_guard lock(mutex_);
    if (!backends_) backends_ = std::make_unique<PortBackends>();
    backendPorts_[{ns, pod, port}] = backends_->start(backend);
}

void SubresourceState::setPortSource(PortSource source) {
    std::lock_guard lock(mutex_);
    portSource_ = std::move(source);
}

std::optional<std::uint16_t> SubresourceState::backendPort(const std::string& ns, const std::string& pod,
                                                           std::uint16_t port) const {
    PortSource source;
    ServerState* state = nullptr;
    {
        std::lock_guard lock(mutex_);
        if (auto found = backendPorts_.find({ns, pod, port}); found != backendPorts_.end()) return found->second;
        source = portSource_;
        state = state_;
    }
    if (!source || !state) return std::nullopt;
    ObjectPtr stored;
    {
        ObjectStore::Transaction tx(state->store);
        stored = tx.get(ResourceId{"", "pods"}, ns, pod);
    }
    if (!stored) return std::nullopt;
    auto backend = source(*stored, port);
    if (!backend) return std::nullopt;
    std::lock_guard lock(mutex_);
    // Another connection may have started it meanwhile.
    if (auto found = backendPorts_.find({ns, pod, port}); found != backendPorts_.end()) return found->second;
    if (!backends_) backends_ = std::make_unique<PortBackends>();
    return backendPorts_[{ns, pod, port}] = backends_->start(*backend);
}

void SubresourceState::addForward(const std::shared_ptr<KillableSession>& session) {
    std::lock_guard lock(mutex_);
    std::erase_if(forwards_, [](const auto& weak) { return weak.expired(); });
    forwards_.push_back(session);
}

void SubresourceState::addExec(const std::shared_ptr<KillableSession>& session) {
    std::lock_guard lock(mutex_);
    std::erase_if(execs_, [](const auto& weak) { return weak.expired(); });
    execs_.push_back(session);
}

std::size_t SubresourceState::killExecs() { return killAll(execs_, ConnectionDrop::close); }

std::size_t SubresourceState::openExecs() const {
    std::lock_guard lock(mutex_);
    return std::size_t(std::count_if(execs_.begin(), execs_.end(), [](const auto& weak) { return !weak.expired(); }));
}

std::size_t SubresourceState::killForwards(ConnectionDrop how) { return killAll(forwards_, how); }

std::size_t SubresourceState::killAll(std::vector<std::weak_ptr<KillableSession>>& sessions, ConnectionDrop how) {
    std::vector<std::shared_ptr<KillableSession>> running;
    {
        std::lock_guard lock(mutex_);
        for (auto& weak : sessions)
            if (auto session = weak.lock()) running.push_back(session);
        sessions.clear();
    }
    for (auto& session : running) session->kill(how);
    return running.size();
}

std::size_t SubresourceState::openForwards() const {
    std::lock_guard lock(mutex_);
    return static_cast<std::size_t>(
        std::count_if(forwards_.begin(), forwards_.end(), [](const auto& weak) { return !weak.expired(); }));
}

void SubresourceState::setPodUsage(const std::string& ns, const std::string& pod, std::vector<ContainerUsage> containers) {
    std::lock_guard lock(mutex_);
    podUsage_[{ns, pod}] = std::move(containers);
}

void SubresourceState::setNodeUsage(const std::string& node, ContainerUsage usage) {
    std::lock_guard lock(mutex_);
    nodeUsage_[node] = std::move(usage);
}

std::optional<std::vector<ContainerUsage>> SubresourceState::podUsage(const std::string& ns, const std::string& pod) const {
    std::lock_guard lock(mutex_);
    auto found = podUsage_.find({ns, pod});
    if (found == podUsage_.end()) return std::nullopt;
    return found->second;
}

std::map<std::pair<std::string, std::string>, std::vector<ContainerUsage>> SubresourceState::allPodUsage() const {
    std::lock_guard lock(mutex_);
    return podUsage_;
}

std::map<std::string, ContainerUsage> SubresourceState::allNodeUsage() const {
    std::lock_guard lock(mutex_);
    return nodeUsage_;
}

void SubresourceState::setMetricsState(MetricsState state) {
    {
        std::lock_guard lock(mutex_);
        metrics_ = state;
    }
    serveMetricsGroup(state != MetricsState::notInstalled);
}

MetricsState SubresourceState::metricsState() const {
    std::lock_guard lock(mutex_);
    return metrics_;
}

}  // namespace kubetest
