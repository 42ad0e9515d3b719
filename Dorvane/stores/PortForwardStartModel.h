// The state and rules behind the port-forward start forms: the permission question of their
// buttons, the port checks, and one start handed to the session's port-forward centre.
#pragma once

#include "Dorvane/client/DynamicClient.h"
#include "Dorvane/client/ResourceKind.h"
#include "Dorvane/stores/ForwardablePort.h"
#include "Dorvane/stores/PortForwardCenter.h"
#include "Platform/async/Signal.h"
#include "Platform/async/WeakOwner.h"
#include "Platform/kube/ClientConfiguration.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace dorvane {

/// Main thread only; one per opening of a form. A start under way is not cancelled when the model
/// goes: the forward is registered with the centre all the same, and the model simply hears no more.
class PortForwardStartModel {
public:
    static constexpr std::string_view remotePortMessage = "The remote port must be between 1 and 65535.";
    static constexpr std::string_view localPortMessage =
        "The local port must be between 1 and 65535, or empty for automatic.";
    static constexpr std::string_view notConnectedMessage = "Not connected.";

    /// The permission the buttons ask about: get on the core pods/portforward subresource.
    static const client::ResourceKind& portForwardResourceKind();
    /// Yes, no, or none while undecided; only a no disables a button. `access` answers
    /// allows(verb, kind, namespace) as the session's access review does.
    template <typename AccessReview>
    static std::optional<bool> permission(const AccessReview& access, std::string_view namespaceName)
    {
        return access.allows("get", portForwardResourceKind(), namespaceName);
    }
    /// What a form starts a forward to: "<namespace>/<pod>" or "<namespace>/svc/<service>".
    static std::string targetText(std::string_view namespaceName, std::string_view name, bool service);
    /// The tooltip of a button, naming the missing grant when the answer is no.
    static std::string buttonHelpText(std::optional<bool> permission, std::string_view namespaceName, bool service);

    /// An optional sign then one or more ASCII digits, nothing else, within 64 bits.
    static std::optional<std::int64_t> parsePortNumber(std::string_view text);
    /// The parsed number when it lies in 1...65535.
    static std::optional<std::uint16_t> portInRange(std::string_view text);

    /// The session's centre and connection: `centre` shares the ownership of whatever holds the two
    /// connection fields, which are read at each start.
    PortForwardStartModel(std::shared_ptr<PortForwardCenter> centre,
                          const std::optional<kube::ClientConfiguration>& clientConfig,
                          const std::optional<client::DynamicClient>& dynamicClient);
    ~PortForwardStartModel();
    PortForwardStartModel(const PortForwardStartModel&) = delete;
    PortForwardStartModel& operator=(const PortForwardStartModel&) = delete;

    /// The pod form's Start: checks the remote port, then starts.
    void startPod(std::string namespaceName, std::string podName, std::string_view remotePortText,
                  std::string_view localPortText);
    /// The service form's Start with the chosen port; without one nothing happens.
    void startService(std::string namespaceName, std::string serviceName, const std::optional<ForwardablePort>& port,
                      std::string_view localPortText);
    /// Checks the local port (empty: any free port) and the connection, then asks the centre.
    void startForward(PortForwardCenter::Destination destination, std::string_view localPortText);

    bool starting() const;
    const std::optional<std::string>& startError() const;

    /// After `starting` or `startError` changed.
    async::Signal<void()> changed;
    /// A start succeeded: the form closes.
    async::Signal<void()> started;

    struct State;

private:
    std::shared_ptr<PortForwardCenter> centre_;
    const std::optional<kube::ClientConfiguration>& clientConfig_;
    const std::optional<client::DynamicClient>& dynamicClient_;
    std::shared_ptr<State> state_; // held weakly by a start under way
    async::OwnerAnchor<PortForwardStartModel> anchor_{*this};
};

} // namespace dorvane
