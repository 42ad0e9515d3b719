// The registry of a cluster session's local port forwards: starts forwards to a pod or to a
// Service, keeps an observable record per forward from its session's events, and restarts a forward
// whose listener died, on request or by itself.
#pragma once

#include "Dorvane/client/DynamicClient.h"
#include "Dorvane/streaming/PortForwardSession.h"
#include "Platform/async/Backoff.h"
#include "Platform/async/Signal.h"
#include "Platform/kube/ClientConfiguration.h"

#include <boost/asio/awaitable.hpp>
#include <boost/uuid/uuid.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace dorvane {

/// Main thread only; one per cluster session, created empty and emptied by stopAll() when the
/// session binds, loses its context or ends.
class PortForwardCenter {
public:
    using Session = streaming::PortForwardSession;
    using Duration = std::chrono::steady_clock::duration;
    using ForwardId = boost::uuids::uuid;

    /// Where a forward goes.
    struct Destination {
        struct Pod {
            std::string namespaceName;
            std::string name;
            std::int64_t remotePort = 0;
            bool operator==(const Pod&) const = default;
        };
        struct Service {
            std::string namespaceName;
            std::string name;
            std::optional<std::string> portName; // the chosen Service port's name; none when unnamed
            std::int64_t port = 0;               // its Service port number
            bool operator==(const Service&) const = default;
        };

        std::variant<Pod, Service> value;

        Destination(); // an empty pod destination
        Destination(std::variant<Pod, Service> value) : value(std::move(value)) {}
        static Destination pod(std::string namespaceName, std::string name, std::int64_t remotePort);
        static Destination service(std::string namespaceName, std::string name, std::optional<std::string> portName,
                                   std::int64_t port);

        const std::string& namespaceName() const;
        const std::string& name() const;
        /// "<name>:<remotePort>" for a pod, "svc/<name>:<port>" for a Service.
        std::string targetLabel() const;
        std::size_t hash() const;
        bool operator==(const Destination&) const = default;
    };

    struct Forward {
        ForwardId id{};
        Destination destination;
        std::uint16_t localPort = 0; // the port really bound, kept across reconnects
        int activeConnections = 0;
        std::optional<std::string> lastResolvedPod;
        std::optional<std::string> lastError;
        bool autoReconnect = false;
        bool isDead = false;
        bool isReconnecting = false;

        /// "kubectl port-forward -n <namespace> pod/<name> <localPort>:<remotePort>" (service/… and
        /// the Service port for a Service), each word quoted for a POSIX shell.
        std::string kubectlCommand() const;
        bool operator==(const Forward&) const = default;
    };

    /// How a session is started; a test seam, PortForwardSession::start by default.
    using SessionStarter = std::function<boost::asio::awaitable<std::shared_ptr<Session>>(
        kube::ClientConfiguration, Session::Resolve, std::uint16_t)>;
    /// How a reconnect loop waits between attempts; cancelling the waiting task must end the wait.
    using SleepFunction = std::function<boost::asio::awaitable<void>(Duration)>;

    struct Environment {
        SessionStarter startSession;
        SleepFunction sleep;
        static Environment standard();
    };

    // A dead forward's retries back off from 0.5 s to 30 s; one forward alone needs no jitter.
    static constexpr async::Backoff::Policy reconnectBackoff{std::chrono::milliseconds(500),
                                                             std::chrono::seconds(30), Duration::zero()};

    /// Monitors run on the installed main executor.
    explicit PortForwardCenter(Environment environment = Environment::standard());
    ~PortForwardCenter();
    PortForwardCenter(const PortForwardCenter&) = delete;
    PortForwardCenter& operator=(const PortForwardCenter&) = delete;

    /// Starts a listener on `localPort` (0: a port the system chooses) and registers the forward.
    /// `client` serves only a Service's backend lookups. A start error (the port in use, say) is
    /// thrown unchanged and registers nothing.
    boost::asio::awaitable<Forward> start(Destination destination, std::uint16_t localPort,
                                          kube::ClientConfiguration config, client::DynamicClient client);
    /// Stops and forgets a forward; an unknown id changes nothing.
    void stop(const ForwardId& id);
    /// Stops and forgets every forward.
    void stopAll();
    /// Reconnects a dead forward that is not already reconnecting; otherwise does nothing.
    void restart(const ForwardId& id);
    /// Switching it on for a dead forward that is not reconnecting also reconnects at once.
    void setAutoReconnect(bool autoReconnect, const ForwardId& id);
    void clearError(const ForwardId& id);

    /// In the order the forwards were started.
    const std::vector<Forward>& forwards() const;
    const Forward* forward(const ForwardId& id) const;

    /// Emitted on the main thread after `forwards` changed.
    async::Signal<void()> forwardsChanged;

    class Registry;

private:
    std::shared_ptr<Registry> registry_; // held weakly by the monitors
};

} // namespace dorvane
