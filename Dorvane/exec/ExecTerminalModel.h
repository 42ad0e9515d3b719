// One interactive shell in one container of one pod, bridged to one terminal controller. The shell
// lives on while its tab is hidden: output that arrives then is held, up to 1 MiB, and handed to the
// terminal when it is shown again. Every connection has a generation; each disconnect moves it on,
// and the attempt, the event pump and the terminal's hooks of an older generation do nothing.
//
// Main thread only (the installed main executor); always owned through a shared_ptr, since its tasks
// and hooks hold it weakly.
#pragma once

#include "Dorvane/streaming/ExecTerminalTransport.h"
#include "Dorvane/watch/DetailIdentity.h"
#include "Platform/async/OwnedTasks.h"
#include "Platform/async/Signal.h"
#include "Platform/kube/ClientConfiguration.h"
#include "Platform/async/WeakOwner.h"
#include "Sorinex/SorinexTerminalController.h"

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dorvane::client {
class DynamicClient;
}

namespace dorvane::exec {

class ExecTerminalModel : public std::enable_shared_from_this<ExecTerminalModel> {
public:
    struct Phase {
        enum class Kind { ended, failed, idle, connecting, running };
        Kind kind = Kind::idle;
        std::string text; // ended and failed: how the shell ended or why it failed

        static Phase ended(std::string text) { return {Kind::ended, std::move(text)}; }
        static Phase failed(std::string text) { return {Kind::failed, std::move(text)}; }
        static Phase idle() { return {}; }
        static Phase connecting() { return {Kind::connecting, {}}; }
        static Phase running() { return {Kind::running, {}}; }

        friend bool operator==(const Phase&, const Phase&) = default;
    };

    /// The kept widget that shows the terminal of one controller. It is only moved between
    /// containers; a new one is made when the controller is renewed.
    class HostedSurface {
    public:
        virtual ~HostedSurface() = default;
        virtual void removeFromParent() = 0;
    };
    using SurfaceFactory =
        std::function<std::unique_ptr<HostedSurface>(const std::shared_ptr<sorinex::SorinexTerminalController>&)>;

    /// Opens a shell's transport; runs on the main executor and may await work elsewhere.
    using TransportOpener = std::function<boost::asio::awaitable<std::shared_ptr<streaming::ExecTerminalTransport>>(
        kube::ClientConfiguration config, std::string namespaceName, std::string pod, std::string container)>;
    /// The object identity of the session's client a selection was made under; null for none.
    using ConnectionIdentity = const void*;
    using Output = std::function<void(std::string_view)>;

    static constexpr std::size_t hiddenOutputLimit = 1048576;
    // After a chunk this large with nothing behind it, the pump waits `bulkOutputGather` before it
    // takes the next: bulk output (a file printed) then reaches the terminal in frames of many
    // chunks, and the stream's loop wakes the main thread once a frame instead of once a chunk.
    static constexpr std::size_t bulkOutputBytes = 16384;
    static constexpr std::chrono::milliseconds bulkOutputGather{1};
    static constexpr const char* hiddenOutputExceededText =
        "Hidden output exceeded 1 MiB. The shell was disconnected; reconnect to continue.";
    static constexpr const char* streamClosedText = "connection closed";
    static constexpr const char* namespaceUnknownText =
        "Cannot open a shell: the pod's namespace is not known. Select the pod again from its namespace.";

    /// `output`, when set, takes visible output in place of the terminal controller (the application
    /// passes none). `open` defaults to `openTransport`; `surfaces` makes the hosted widget (none: no
    /// widget, as in a test without a display).
    static std::shared_ptr<ExecTerminalModel> create(Output output = {}, TransportOpener open = {},
                                                     SurfaceFactory surfaces = {});
    /// Closes a transport still open and stops the attempt and the pump.
    ~ExecTerminalModel();
    ExecTerminalModel(const ExecTerminalModel&) = delete;
    ExecTerminalModel& operator=(const ExecTerminalModel&) = delete;

    /// The identity of `client` for `select`: every copy of one client gives the same value.
    static ConnectionIdentity connectionIdentityOf(const std::optional<client::DynamicClient>& client);
    /// Connects to the API server and wraps the upgraded socket in an ExecSession.
    static boost::asio::awaitable<std::shared_ptr<streaming::ExecTerminalTransport>> openTransport(
        kube::ClientConfiguration config, std::string namespaceName, std::string pod, std::string container);
    /// What the phase shows for a failed attempt or stream: the error's sentence; for a declined
    /// upgrade whose body is a Status, its message in place of the raw body.
    static std::string failureText(const std::exception_ptr& error);

    void select(const watch::DetailIdentity& identity, ConnectionIdentity connection);
    void reset();
    bool isSelected(const watch::DetailIdentity& identity) const { return selection_ && *selection_ == identity; }
    void adoptContainers(const std::vector<std::string>& names);
    void selectContainer(const std::string& name);
    void setVisible(bool visible);
    /// Starts a shell only when the tab was visited, the user has not disconnected and the phase is
    /// idle. An empty namespace is refused with `namespaceUnknownText`; a namespace or pod that is
    /// not one path segment with a sentence naming it.
    void connectIfNeeded(const kube::ClientConfiguration& config, const std::string& namespaceName,
                         const std::string& pod, const std::string& container);
    void disconnect();
    void renewTerminal();
    /// Made on first request for the current controller, by the surface factory; null without one.
    HostedSurface* hostedSurfaceView();

    /// The user's Disconnect (true) and Reconnect (false) write it directly.
    void setDisconnected(bool disconnected);

    const Phase& phase() const { return phase_; }
    const std::shared_ptr<sorinex::SorinexTerminalController>& controller() const { return controller_; }
    const std::string& container() const { return container_; }
    bool wasVisited() const { return wasVisited_; }
    bool isVisible() const { return isVisible_; }
    std::uint64_t generation() const { return generation_; }
    std::size_t pendingOutputBytes() const { return pendingOutputBytes_; }
    bool disconnected() const { return disconnected_; }
    const std::optional<watch::DetailIdentity>& selection() const { return selection_; }
    ConnectionIdentity connectionIdentity() const { return connectionIdentity_; }
    HostedSurface* hostedSurface() const { return hostedSurface_.get(); }
    bool hasTransport() const { return exec_ != nullptr; }

    /// Emitted on the main thread after any observable field changed.
    async::Signal<void()> changed;

private:
    ExecTerminalModel(Output output, TransportOpener open, SurfaceFactory surfaces);

    void connect(const kube::ClientConfiguration& config, std::string namespaceName, std::string pod,
                 std::string container);
    void start(std::shared_ptr<streaming::ExecTerminalTransport> session, std::uint64_t generation);
    void receive(std::string_view bytes);
    void flushPendingOutput();
    void finish(std::string text, bool failed, bool keepPendingOutput);
    void installSizeHook();
    void setPhase(Phase phase);
    void notify() { changed(); }

    static boost::asio::awaitable<void> attempt(async::WeakOwner<ExecTerminalModel> weak,
                                                std::shared_ptr<TransportOpener> open, kube::ClientConfiguration config,
                                                std::string namespaceName, std::string pod, std::string container,
                                                std::uint64_t generation);
    static boost::asio::awaitable<void> pump(async::WeakOwner<ExecTerminalModel> weak,
                                             std::shared_ptr<streaming::ExecEventStream> events,
                                             std::uint64_t generation);

    using ResizeHook = std::function<void(const sorinex::SorinexTerminalSize&)>;

    Phase phase_;
    std::shared_ptr<sorinex::SorinexTerminalController> controller_;
    std::string container_;
    bool wasVisited_ = false;
    bool isVisible_ = false;
    std::uint64_t generation_ = 0;
    std::size_t pendingOutputBytes_ = 0;
    bool disconnected_ = false;
    std::optional<watch::DetailIdentity> selection_;
    ConnectionIdentity connectionIdentity_ = nullptr;
    std::shared_ptr<streaming::ExecTerminalTransport> exec_;
    std::optional<async::OwnedTasks::TaskId> attempt_;
    std::optional<async::OwnedTasks::TaskId> pumpTask_;
    std::unique_ptr<HostedSurface> hostedSurface_;
    std::string pendingOutput_;
    ResizeHook transportResize_;
    const Output output_;
    std::shared_ptr<TransportOpener> open_;
    SurfaceFactory surfaces_;
    async::OwnedTasks tasks_;
};

} // namespace dorvane::exec
