#include "Dorvane/stores/PortForwardCenter.h"

#include "Dorvane/components/ShellWord.h"
#include "Dorvane/streaming/PortForwardErrorText.h"
#include "Dorvane/streaming/PortForwardResolve.h"
#include "Platform/async/MainExecutor.h"
#include "Platform/async/OwnedTasks.h"
#include "Platform/async/Sleep.h"

#include <boost/asio/this_coro.hpp>
#include <boost/system/system_error.hpp>
#include <boost/uuid/random_generator.hpp>

#include <algorithm>
#include <functional>
#include <map>

namespace dorvane {

namespace asio = boost::asio;
using Session = PortForwardCenter::Session;
using ForwardId = PortForwardCenter::ForwardId;

namespace {

// What a restart of a forward needs.
struct RestartContext {
    kube::ClientConfiguration config;
    Session::Resolve resolve;
    std::uint16_t localPort = 0;
};

std::size_t combine(std::size_t seed, std::size_t part)
{
    return seed ^ (part + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

Session::Resolve makeResolve(const PortForwardCenter::Destination& destination, client::DynamicClient client)
{
    if (const auto* pod = std::get_if<PortForwardCenter::Destination::Pod>(&destination.value))
        return streaming::PortForwardResolve::fixed({pod->namespaceName, pod->name, pod->remotePort});
    const auto& service = std::get<PortForwardCenter::Destination::Service>(destination.value);
    return streaming::PortForwardResolve::service(std::move(client), service.namespaceName, service.name,
                                                  service.portName, service.port);
}

} // namespace

class PortForwardCenter::Registry : public std::enable_shared_from_this<PortForwardCenter::Registry> {
public:
    Registry(Environment environment, async::Signal<void()>& changed)
        : environment(std::move(environment)), changed(changed), tasks(async::mainExecutor())
    {
    }

    Forward* find(const ForwardId& id)
    {
        auto found = std::find_if(forwards.begin(), forwards.end(), [&](const Forward& f) { return f.id == id; });
        return found == forwards.end() ? nullptr : &*found;
    }

    // Applies `change` to the forward and notifies when it really changed it.
    void update(const ForwardId& id, const std::function<void(Forward&)>& change)
    {
        auto* forward = find(id);
        if (!forward)
            return;
        const Forward before = *forward;
        change(*forward);
        if (!(*forward == before))
            changed();
    }

    void apply(const Session::Event& event, const ForwardId& id)
    {
        namespace events = streaming::PortForwardEvents;
        update(id, [&](Forward& forward) {
            if (const auto* resolved = std::get_if<events::Resolved>(&event)) {
                forward.lastResolvedPod = resolved->target.pod;
            } else if (const auto* failed = std::get_if<events::ConnectionFailed>(&event)) {
                forward.lastError = failed->message;
            } else if (const auto* terminated = std::get_if<events::Terminated>(&event)) {
                if (terminated->termination.kind == Session::Termination::Kind::failed) {
                    forward.isDead = true;
                    forward.activeConnections = 0;
                    forward.lastError = terminated->termination.message;
                }
            } else if (std::holds_alternative<events::ConnectionOpened>(event)) {
                ++forward.activeConnections;
            } else if (std::holds_alternative<events::ConnectionClosed>(event)) {
                forward.activeConnections = std::max(0, forward.activeConnections - 1);
            }
        });
    }

    bool shouldReconnect(const ForwardId& id)
    {
        const auto* forward = find(id);
        return forward && forward->isDead && forward->autoReconnect;
    }

    void startMonitor(const ForwardId& id, std::shared_ptr<Session> session);
    void cancelSession(const ForwardId& id)
    {
        if (auto found = sessions.find(id); found != sessions.end()) {
            found->second->cancel();
            sessions.erase(found);
        }
    }
    void cancelMonitor(const ForwardId& id)
    {
        if (auto found = monitors.find(id); found != monitors.end()) {
            tasks.cancel(found->second);
            monitors.erase(found);
        }
    }

    Environment environment;
    async::Signal<void()>& changed;
    std::vector<Forward> forwards;
    std::map<ForwardId, std::shared_ptr<Session>> sessions;
    std::map<ForwardId, async::OwnedTasks::TaskId> monitors;
    std::map<ForwardId, RestartContext> contexts;
    async::OwnedTasks tasks; // last: cancelled first
};

namespace {

using Registry = PortForwardCenter::Registry;

// Starts sessions on the forward's port until one binds. Returns none when the forward went or the
// loop was cancelled; it never gives up by itself.
asio::awaitable<std::shared_ptr<Session>> reconnect(std::weak_ptr<Registry> weak, ForwardId id)
{
    RestartContext context;
    PortForwardCenter::Environment environment;
    {
        auto registry = weak.lock();
        if (!registry)
            co_return nullptr;
        auto found = registry->contexts.find(id);
        if (found == registry->contexts.end())
            co_return nullptr;
        context = found->second;
        environment = registry->environment;
        registry->update(id, [](PortForwardCenter::Forward& forward) { forward.isReconnecting = true; });
    }
    async::Backoff backoff(PortForwardCenter::reconnectBackoff);
    for (;;) {
        if (async::isCancelled(co_await asio::this_coro::cancellation_state))
            co_return nullptr;
        std::shared_ptr<Session> session;
        std::exception_ptr failure;
        try {
            session = co_await environment.startSession(context.config, context.resolve, context.localPort);
        } catch (...) {
            failure = std::current_exception();
        }
        auto registry = weak.lock();
        const bool cancelled = async::isCancelled(co_await asio::this_coro::cancellation_state);
        if (session) {
            if (cancelled || !registry || !registry->find(id)) {
                session->cancel();
                co_return nullptr;
            }
            registry->sessions[id] = session;
            registry->update(id, [](PortForwardCenter::Forward& forward) {
                forward.isDead = false;
                forward.isReconnecting = false;
                forward.lastError.reset();
            });
            co_return session;
        }
        if (cancelled || !registry || !registry->find(id))
            co_return nullptr;
        const std::string text =
            "Reconnect failed: " + streaming::portForwardErrorText(failure) + ". Retrying\u2026";
        registry->update(id, [&](PortForwardCenter::Forward& forward) { forward.lastError = text; });
        registry.reset();
        try {
            co_await environment.sleep(backoff.next());
        } catch (const boost::system::system_error&) {
        }
    }
}

// The one task of a forward: applies its session's events and, when the listener died with
// auto-reconnect on, reconnects. Started without a session, it reconnects first.
asio::awaitable<void> monitor(std::weak_ptr<Registry> weak, ForwardId id, std::shared_ptr<Session> session)
{
    if (!session) {
        session = co_await reconnect(weak, id);
        if (!session)
            co_return;
    }
    for (;;) {
        if (async::isCancelled(co_await asio::this_coro::cancellation_state))
            co_return;
        while (auto event = co_await session->events().next()) {
            auto registry = weak.lock();
            if (!registry)
                co_return;
            registry->apply(*event, id);
        }
        if (async::isCancelled(co_await asio::this_coro::cancellation_state))
            co_return;
        {
            auto registry = weak.lock();
            if (!registry || !registry->shouldReconnect(id))
                co_return;
        }
        session = co_await reconnect(weak, id);
        if (!session)
            co_return;
    }
}

} // namespace

void PortForwardCenter::Registry::startMonitor(const ForwardId& id, std::shared_ptr<Session> session)
{
    cancelMonitor(id);
    // Each task holds the registry weakly and locks it only between suspensions, on the main thread.
    monitors[id] = tasks.spawn(monitor(weak_from_this(), id, std::move(session)), "port-forward monitor");
}

PortForwardCenter::Environment PortForwardCenter::Environment::standard()
{
    return {[](kube::ClientConfiguration config, Session::Resolve resolve, std::uint16_t localPort) {
                return Session::start(std::move(config), std::move(resolve), localPort);
            },
            [](Duration duration) { return async::sleepFor(duration); }};
}

PortForwardCenter::Destination::Destination() : value(Pod{}) {}

PortForwardCenter::Destination PortForwardCenter::Destination::pod(std::string namespaceName, std::string name,
                                                                   std::int64_t remotePort)
{
    return {Pod{std::move(namespaceName), std::move(name), remotePort}};
}

PortForwardCenter::Destination PortForwardCenter::Destination::service(std::string namespaceName, std::string name,
                                                                       std::optional<std::string> portName,
                                                                       std::int64_t port)
{
    return {Service{std::move(namespaceName), std::move(name), std::move(portName), port}};
}

const std::string& PortForwardCenter::Destination::namespaceName() const
{
    return std::visit([](const auto& d) -> const std::string& { return d.namespaceName; }, value);
}

const std::string& PortForwardCenter::Destination::name() const
{
    return std::visit([](const auto& d) -> const std::string& { return d.name; }, value);
}

std::string PortForwardCenter::Destination::targetLabel() const
{
    if (const auto* pod = std::get_if<Pod>(&value))
        return pod->name + ":" + std::to_string(pod->remotePort);
    const auto& service = std::get<Service>(value);
    return "svc/" + service.name + ":" + std::to_string(service.port);
}

std::size_t PortForwardCenter::Destination::hash() const
{
    std::size_t seed = combine(value.index(), std::hash<std::string>{}(namespaceName()));
    seed = combine(seed, std::hash<std::string>{}(name()));
    if (const auto* pod = std::get_if<Pod>(&value))
        return combine(seed, std::hash<std::int64_t>{}(pod->remotePort));
    const auto& service = std::get<Service>(value);
    seed = combine(seed, service.portName ? std::hash<std::string>{}(*service.portName) + 1 : 0);
    return combine(seed, std::hash<std::int64_t>{}(service.port));
}

std::string PortForwardCenter::Forward::kubectlCommand() const
{
    const bool isPod = std::holds_alternative<Destination::Pod>(destination.value);
    const std::int64_t remote = isPod ? std::get<Destination::Pod>(destination.value).remotePort
                                      : std::get<Destination::Service>(destination.value).port;
    return "kubectl port-forward -n " + components::shellWord(destination.namespaceName()) + " " +
           components::shellWord((isPod ? "pod/" : "service/") + destination.name()) + " " +
           std::to_string(localPort) + ":" + std::to_string(remote);
}

PortForwardCenter::PortForwardCenter(Environment environment)
    : registry_(std::make_shared<Registry>(std::move(environment), forwardsChanged))
{
}

PortForwardCenter::~PortForwardCenter()
{
    // Quietly: nobody observes a centre that is going.
    for (auto& [id, session] : registry_->sessions)
        session->cancel();
    registry_->tasks.cancelAll();
}

asio::awaitable<PortForwardCenter::Forward> PortForwardCenter::start(Destination destination, std::uint16_t localPort,
                                                                     kube::ClientConfiguration config,
                                                                     client::DynamicClient client)
{
    std::weak_ptr<Registry> weak = registry_;
    auto resolve = makeResolve(destination, std::move(client));
    auto starter = registry_->environment.startSession;
    auto session = co_await starter(config, resolve, localPort);
    auto registry = weak.lock();
    if (!registry || async::isCancelled(co_await asio::this_coro::cancellation_state)) {
        session->cancel();
        throw boost::system::system_error(asio::error::operation_aborted);
    }
    const Forward forward{boost::uuids::random_generator()(), std::move(destination), session->localPort(), 0,
                          std::nullopt, std::nullopt, false, false, false};
    registry->forwards.push_back(forward);
    registry->sessions[forward.id] = session;
    registry->contexts[forward.id] = RestartContext{std::move(config), std::move(resolve), session->localPort()};
    registry->startMonitor(forward.id, session);
    registry->changed();
    co_return forward;
}

void PortForwardCenter::stop(const ForwardId& id)
{
    auto& registry = *registry_;
    registry.cancelSession(id);
    registry.cancelMonitor(id);
    registry.contexts.erase(id);
    auto found = std::find_if(registry.forwards.begin(), registry.forwards.end(),
                              [&](const Forward& forward) { return forward.id == id; });
    if (found == registry.forwards.end())
        return;
    registry.forwards.erase(found);
    registry.changed();
}

void PortForwardCenter::stopAll()
{
    auto& registry = *registry_;
    for (auto& [id, session] : registry.sessions)
        session->cancel();
    for (auto& [id, task] : registry.monitors)
        registry.tasks.cancel(task);
    registry.sessions.clear();
    registry.monitors.clear();
    registry.contexts.clear();
    if (registry.forwards.empty())
        return;
    registry.forwards.clear();
    registry.changed();
}

void PortForwardCenter::restart(const ForwardId& id)
{
    auto& registry = *registry_;
    const auto* forward = registry.find(id);
    if (!forward || !registry.contexts.count(id) || !forward->isDead || forward->isReconnecting)
        return;
    registry.startMonitor(id, nullptr);
}

void PortForwardCenter::setAutoReconnect(bool autoReconnect, const ForwardId& id)
{
    auto& registry = *registry_;
    if (!registry.find(id))
        return;
    registry.update(id, [&](Forward& forward) { forward.autoReconnect = autoReconnect; });
    const auto* forward = registry.find(id);
    if (autoReconnect && forward->isDead && !forward->isReconnecting)
        registry.startMonitor(id, nullptr);
}

void PortForwardCenter::clearError(const ForwardId& id)
{
    registry_->update(id, [](Forward& forward) { forward.lastError.reset(); });
}

const std::vector<PortForwardCenter::Forward>& PortForwardCenter::forwards() const { return registry_->forwards; }

const PortForwardCenter::Forward* PortForwardCenter::forward(const ForwardId& id) const { return registry_->find(id); }

} // namespace dorvane
