/*
 * Checks the port texts of a port-forward form, hands one start to the shared centre and reports
 * the outcome through signals. startPod and startService each build a destination and meet in
 * startForward, which checks the local port and the connection before it launches the coroutine
 * runStart on the main executor. The coroutine has its own copies of what it needs and reaches the
 * model only through a weak pointer to State, so the model may be destroyed while a start is under
 * way. The flag and the error text live in that State, and changes to them are followed by
 * `changed`.
 */
#include "Dorvane/stores/PortForwardStartModel.h"

#include "Dorvane/streaming/PortForwardErrorText.h"
#include "Platform/async/MainExecutor.h"
#include "Platform/async/RunToCompletion.h"

#include <charconv>

namespace dorvane {

namespace asio = boost::asio;

// Allocated apart from the model so that a coroutine can watch it weakly; `owner` is the way back
// from it to the model.
struct PortForwardStartModel::State {
    async::WeakOwner<PortForwardStartModel> owner;
    bool starting = false;
    std::optional<std::string> startError;
};

namespace {

// The start runs to its end whatever happens to the form; it only reports back while the form's
// state is still there. It holds the centre (and the session behind it) for the short while a
// listener takes to bind, so that the centre it calls outlives the call.
asio::awaitable<void> runStart(std::weak_ptr<PortForwardStartModel::State> weak, std::shared_ptr<PortForwardCenter> centre,
                               PortForwardCenter::Destination destination, std::uint16_t localPort,
                               kube::ClientConfiguration config, client::DynamicClient client)
{
    // Filled in the handler and acted on after it, so that success and failure share the checks
    // below. A bind to 8080 that fails with the address in use gives "Local port 8080 is already
    // in use."
    std::optional<std::string> failure;
    try {
        co_await centre->start(std::move(destination), localPort, std::move(config), std::move(client));
    } catch (...) {
        const auto error = std::current_exception();
        // The code, not the message: the system's wording of EADDRINUSE is not ours to match.
        failure = streaming::isAddressInUse(error)
                      ? "Local port " + std::to_string(localPort) + " is already in use."
                      : streaming::portForwardErrorText(error);
    }
    // The call is over, so this share of the centre is dropped before any slot runs.
    centre.reset();
    auto state = weak.lock();
    // Two checks, because the local `state` keeps State alive by itself: a locked State does not
    // prove that the model still exists.
    if (!state || state->owner.expired())
        co_return;
    PortForwardStartModel& model = *state->owner.lock();
    if (failure) {
        // Both fields change before the one `changed`, so a slot never sees the error while
        // `starting` is still true.
        state->startError = std::move(failure);
        state->starting = false;
        model.changed();
        co_return;
    }
    // Emitted while `starting` is still true; the flag falls only afterwards, and only if the
    // model survived the slots. `model` is a plain reference and must not be touched before the
    // check that follows.
    model.started();
    // A slot of `started` may have closed the form and destroyed the model.
    if (state->owner.expired())
        co_return;
    state->starting = false;
    model.changed();
}

} // namespace

const client::ResourceKind& PortForwardStartModel::portForwardResourceKind()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const client::ResourceKind kind{"", "v1", "pods/portforward", "Pod", "pod", true, {"get"}, {}, {}};
    return kind;
}

std::string PortForwardStartModel::targetText(std::string_view namespaceName, std::string_view name, bool service)
{
    // Pod "web" in "shop" gives "shop/web"; a service of the same name gives "shop/svc/web".
    std::string text(namespaceName);
    text += service ? "/svc/" : "/";
    text += name;
    return text;
}

std::string PortForwardStartModel::buttonHelpText(std::optional<bool> permission, std::string_view namespaceName,
                                                  bool service)
{
    // An empty optional does not equal false, so an undecided permission falls through to the
    // ordinary help text.
    if (permission == false)
        return "Your role can't port-forward in " + std::string(namespaceName) +
               " \u2014 Dorvane's WebSocket dial needs get on pods/portforward (kubectl's SPDY needs create; the "
               "grants differ).";
    return service ? "Forward a service port to localhost" : "Forward a pod port to localhost";
}

std::optional<std::int64_t> PortForwardStartModel::parsePortNumber(std::string_view text)
{
    // The sign is taken off by hand because from_chars accepts no plus, and no minus for an
    // unsigned type. "+80" leaves "80"; a lone "-" leaves nothing and is refused next.
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty())
        return std::nullopt;
    for (char c : text)
        if (c < '0' || c > '9')
            return std::nullopt;
    // Digits only from here, so from_chars reads all of them or reports the overflow.
    std::uint64_t magnitude = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    // 2^63 is one more than the largest signed value, yet it is the magnitude of the smallest,
    // hence `<=` for negatives and `<` for the rest. For "-5", 0 - 5 wraps to 2^64 - 5, which
    // converts to -5.
    constexpr std::uint64_t maxMagnitude = std::uint64_t(1) << 63;
    if (negative)
        return magnitude <= maxMagnitude ? std::optional(std::int64_t(0 - magnitude)) : std::nullopt;
    return magnitude < maxMagnitude ? std::optional(std::int64_t(magnitude)) : std::nullopt;
}

std::optional<std::uint16_t> PortForwardStartModel::portInRange(std::string_view text)
{
    const auto number = parsePortNumber(text);
    // The range is checked on the 64-bit value, before narrowing: 65616 cast directly to 16 bits
    // would pass as port 80.
    if (!number || *number < 1 || *number > 65535)
        return std::nullopt;
    return static_cast<std::uint16_t>(*number);
}

PortForwardStartModel::PortForwardStartModel(std::shared_ptr<PortForwardCenter> centre,
                                             const std::optional<kube::ClientConfiguration>& clientConfig,
                                             const std::optional<client::DynamicClient>& dynamicClient)
    : centre_(std::move(centre)), clientConfig_(clientConfig), dynamicClient_(dynamicClient),
      state_(std::make_shared<State>())
{
    // The anchor is a member with its own initializer, so it exists by the time the constructor
    // body runs.
    state_->owner = anchor_.handle();
}

PortForwardStartModel::~PortForwardStartModel() = default;

void PortForwardStartModel::startPod(std::string namespaceName, std::string podName, std::string_view remotePortText,
                                     std::string_view localPortText)
{
    // The remote port is judged first, so when both texts are wrong the user sees the remote
    // message. A refused text leaves `starting` as it was.
    const auto remotePort = portInRange(remotePortText);
    if (!remotePort) {
        state_->startError = std::string(remotePortMessage);
        changed();
        return;
    }
    startForward(PortForwardCenter::Destination::pod(std::move(namespaceName), std::move(podName), *remotePort),
                 localPortText);
}

void PortForwardStartModel::startService(std::string namespaceName, std::string serviceName,
                                         const std::optional<ForwardablePort>& port, std::string_view localPortText)
{
    if (!port)
        return;
    startForward(PortForwardCenter::Destination::service(std::move(namespaceName), std::move(serviceName), port->name,
                                                         port->port),
                 localPortText);
}

void PortForwardStartModel::startForward(PortForwardCenter::Destination destination, std::string_view localPortText)
{
    // portInRange never yields 0, so a typed "0" is refused and 0 reaches the centre only for an
    // empty text.
    std::uint16_t localPort = 0; // empty: any free port
    if (!localPortText.empty()) {
        const auto parsed = portInRange(localPortText);
        if (!parsed) {
            state_->startError = std::string(localPortMessage);
            changed();
            return;
        }
        localPort = *parsed;
    }
    // Both optionals are dereferenced for the launch below, so both must hold a value by now.
    if (!clientConfig_ || !dynamicClient_) {
        state_->startError = std::string(notConnectedMessage);
        changed();
        return;
    }
    // Set before the launch, so that a start which ends quickly has its result written after these
    // lines and not overwritten by them.
    state_->starting = true;
    state_->startError.reset();
    changed();
    // The configuration and client are copied into the coroutine's parameters, so a later change
    // of the session's fields does not affect this start. `state_` is passed as a weak pointer.
    async::runToCompletion(async::mainExecutor(),
                           runStart(state_, centre_, std::move(destination), localPort, *clientConfig_, *dynamicClient_),
                           "port forward start");
}

bool PortForwardStartModel::starting() const { return state_->starting; }

const std::optional<std::string>& PortForwardStartModel::startError() const { return state_->startError; }

} // namespace dorvane
