#include "Dorvane/fleet/FleetModel.h"

#include "Dorvane/session/KubeConfigStore.h"
#include "Platform/async/WeakOwner.h"
#include "Platform/kube/ClientConfigurationBuilder.h"

#include <chrono>
#include <set>

namespace dorvane::fleet {

std::shared_ptr<FleetModel> FleetModel::create(Options options, boost::asio::any_io_executor executor)
{
    return std::make_shared<FleetModel>(std::move(options), std::move(executor));
}

FleetModel::FleetModel(Options options, boost::asio::any_io_executor executor)
    : options_(std::move(options)), executor_(std::move(executor))
{
    if (!options_.clock)
        options_.clock = wallClock;
}

kube::Timestamp FleetModel::wallClock()
{
    return std::chrono::time_point_cast<kube::Timestamp::duration>(std::chrono::system_clock::now());
}

std::filesystem::path FleetModel::kubeconfigPath() const { return KubeConfigStore::defaultURL(options_.environment); }

FleetModel::ReadResult FleetModel::read() const
{
    try {
        return {KubeConfigStore::load(kubeconfigPath()), {}};
    } catch (const KubeConfigStore::LoadError& error) {
        return {std::nullopt, error.description()};
    } catch (const std::exception& error) {
        return {std::nullopt, error.what()};
    }
}

void FleetModel::adopt(kube::KubeConfig config)
{
    kubeConfig_ = std::move(config);
    contexts_ = KubeConfigStore::entries(*kubeConfig_);
    clientCertExpiry_.clear();
    for (const auto& context : contexts_)
        if (auto expiry = FleetProbe::clientCertificateExpiry(context.name, *kubeConfig_, options_.environment))
            clientCertExpiry_.emplace(context.name, *expiry);
}

void FleetModel::load()
{
    auto result = read();
    if (!result.config) {
        scheduler().stop();
        kubeConfig_.reset();
        loadError_ = std::move(result.error);
        contexts_.clear();
        states_.clear();
        clientCertExpiry_.clear();
        changed();
        return;
    }
    adopt(std::move(*result.config));
    loadError_.reset();
    changed();
    probeAll();
}

void FleetModel::probeAll()
{
    if (!kubeConfig_)
        return;
    stopped_ = false;
    std::vector<std::string> names;
    for (const auto& context : contexts_) {
        states_[context.name] = Probing{};
        names.push_back(context.name);
    }
    changed();
    scheduler().schedule(names);
}

void FleetModel::reprobe(const std::string& name)
{
    if (!kubeConfig_ || stopped_)
        return;
    if (std::none_of(contexts_.begin(), contexts_.end(), [&](const KubeContextEntry& entry) { return entry.name == name; }))
        return;
    states_[name] = Probing{};
    changed();
    scheduler().reprobe(name);
}

void FleetModel::refreshContexts()
{
    auto result = read();
    if (!result.config)
        return;
    adopt(std::move(*result.config));
    std::set<std::string> names;
    for (const auto& context : contexts_)
        names.insert(context.name);
    scheduler().retain(names);
    std::erase_if(states_, [&](const auto& entry) { return !names.contains(entry.first); });
    changed();
}

void FleetModel::record(const FleetProbe::Outcome& outcome, const std::string& name)
{
    const auto now = options_.clock();
    if (const auto* snapshot = std::get_if<FleetProbe::Snapshot>(&outcome))
        states_[name] = Reachable{*snapshot, now};
    else
        states_[name] = Unreachable{std::get<FleetProbe::Unreachable>(outcome), now};
    changed();
}

void FleetModel::stopProbing()
{
    stopped_ = true;
    scheduler().stop();
}

std::optional<kube::ClientConfiguration> FleetModel::prepare(const std::string& name) const
{
    if (!kubeConfig_)
        return std::nullopt;
    try {
        return kube::makeClientConfiguration(*kubeConfig_, name);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

FleetScheduler& FleetModel::scheduler()
{
    if (scheduler_)
        return *scheduler_;
    const async::WeakOwner<FleetModel> weak(weak_from_this());
    auto probe = options_.probe;
    if (!probe)
        probe = [limits = options_.probeLimits](std::string, kube::ClientConfiguration config) {
            return FleetProbe::probe(std::move(config), limits);
        };
    scheduler_ = FleetScheduler::create(
        [weak](const std::string& name) -> std::optional<kube::ClientConfiguration> {
            const auto self = weak.lock();
            return self ? self->prepare(name) : std::nullopt;
        },
        std::move(probe),
        [weak](const std::string& name, const FleetProbe::Outcome& outcome) {
            if (const auto self = weak.lock())
                self->record(outcome, name);
        },
        executor_);
    return *scheduler_;
}

} // namespace dorvane::fleet
