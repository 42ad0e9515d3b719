/*
 * Runs the life of one shell, from choosing a container to showing how the session ended.
 * adoptContainers() marks the tab as visited and settles the container, after which
 * connectIfNeeded() can check the names and connect. attempt() awaits the transport, start() wires
 * it to the terminal controller, and pump() feeds its events to receive(), which shows the output
 * or holds it. A running shell that ends by itself goes through finish(). All teardown meets in
 * disconnect(), the one place where the generation moves, so a coroutine or hook that wakes late
 * can tell that it has been superseded.
 */
#include "Dorvane/exec/ExecTerminalModel.h"

#include "Dorvane/client/ApiPath.h"
#include "Dorvane/client/DynamicClient.h"
#include "Dorvane/client/StatusMessage.h"
#include "Dorvane/streaming/ExecSession.h"
#include "Dorvane/streaming/KubeWebSocket.h"
#include "Platform/async/MainExecutor.h"
#include "Platform/async/Sleep.h"

#include <boost/asio/this_coro.hpp>

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace dorvane::exec {

namespace asio = boost::asio;
using streaming::ExecEvent;

namespace {

// A name that would not stay one segment of the exec path (empty, "/", "." or "..") is refused.
std::optional<std::string> segmentProblem(const std::string& what, const std::string& value)
{
    try {
        // Only the check matters and the built path is thrown away. A pod name "a/b" gives: the
        // pod name "a/b" is not a valid name.
        client::ApiPath("/").segment(value);
        return std::nullopt;
    } catch (const std::invalid_argument&) {
        return "Cannot open a shell: the " + what + " \"" + value + "\" is not a valid name.";
    }
}

} // namespace

std::shared_ptr<ExecTerminalModel> ExecTerminalModel::create(Output output, TransportOpener open, SurfaceFactory surfaces)
{
    std::shared_ptr<ExecTerminalModel> model(new ExecTerminalModel(std::move(output), std::move(open), std::move(surfaces)));
    // The size hook holds the model weakly, which needs the model's shared_ptr first.
    model->installSizeHook();
    return model;
}

ExecTerminalModel::ExecTerminalModel(Output output, TransportOpener open, SurfaceFactory surfaces)
    : controller_(sorinex::SorinexTerminalController::create()), output_(std::move(output)),
      open_(std::make_shared<TransportOpener>(open ? std::move(open) : TransportOpener(&ExecTerminalModel::openTransport))),
      surfaces_(std::move(surfaces)), tasks_(async::mainExecutor())
{
}

// The controller is shared and may outlive the model, so its write hook is removed. The size hook
// can stay: its weak owner no longer locks, and it returns at once.
ExecTerminalModel::~ExecTerminalModel()
{
    tasks_.cancelAll();
    if (controller_)
        controller_->onTransportWrite = nullptr;
    if (exec_)
        exec_->close();
}

ExecTerminalModel::ConnectionIdentity ExecTerminalModel::connectionIdentityOf(
    const std::optional<client::DynamicClient>& client)
{
    // Every copy of a client refers to one shared configuration, which lives as long as the client.
    return client ? static_cast<const void*>(&client->config()) : nullptr;
}

asio::awaitable<std::shared_ptr<streaming::ExecTerminalTransport>> ExecTerminalModel::openTransport(
    kube::ClientConfiguration config, std::string namespaceName, std::string pod, std::string container)
{
    auto request = streaming::ExecSession::shellRequest(namespaceName, pod, container);
    auto raw = co_await streaming::KubeWebSocket::connect(std::move(config), request.path, request.query,
                                                          request.subprotocols);
    co_return std::make_shared<streaming::ExecSession>(std::make_shared<streaming::KubeWebSocket>(std::move(raw)));
}

// Rethrows the stored error to sort it by type, from the most specific to the most general. A
// declined upgrade with status 403 and a Status message "pods is forbidden" gives "WebSocket
// upgrade declined: HTTP 403: pods is forbidden"; without such a message the error's own text is
// used.
std::string ExecTerminalModel::failureText(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const streaming::WebSocketError& declined) {
        if (declined.kind() == streaming::WebSocketError::Kind::upgradeDeclined)
            if (auto message = client::statusMessage(declined.body()))
                return "WebSocket upgrade declined: HTTP " + std::to_string(declined.status()) + ": " + *message;
        return declined.what();
    } catch (const std::exception& other) {
        return other.what();
    } catch (...) {
        return "The shell failed for an unknown reason.";
    }
}

void ExecTerminalModel::setPhase(Phase phase)
{
    // The comparison includes the text, so a second failure with another reason still notifies.
    if (phase_ == phase)
        return;
    phase_ = std::move(phase);
    notify();
}

void ExecTerminalModel::setDisconnected(bool disconnected)
{
    if (disconnected_ == disconnected)
        return;
    disconnected_ = disconnected;
    notify();
}

// Replaces the terminal, and with it the screen contents. The new controller has no write hook
// until start() sets one, so the callers here disconnect first. The surface goes before the
// controller because it was made for the old one.
void ExecTerminalModel::renewTerminal()
{
    hostedSurface_.reset();
    controller_ = sorinex::SorinexTerminalController::create();
    installSizeHook();
    notify();
}

void ExecTerminalModel::select(const watch::DetailIdentity& identity, ConnectionIdentity connection)
{
    // A new selection starts from nothing: no container, not visited, and no remembered
    // Disconnect.
    if (!selection_ || *selection_ != identity) {
        disconnect();
        selection_ = identity;
        container_.clear();
        wasVisited_ = false;
        disconnected_ = false;
        renewTerminal();
        connectionIdentity_ = connection;
        notify();
        return;
    }
    if (connectionIdentity_ == connection)
        return;
    // Same object, other client: the shell cannot carry over, but the chosen container, the visit
    // and the user's Disconnect are kept.
    disconnect();
    renewTerminal();
    connectionIdentity_ = connection;
    notify();
}

void ExecTerminalModel::reset()
{
    // Hiding comes first, while the hosted surface still exists to be taken out of its parent;
    // renewTerminal() destroys it.
    setVisible(false);
    disconnect();
    selection_.reset();
    connectionIdentity_ = nullptr;
    container_.clear();
    wasVisited_ = false;
    disconnected_ = false;
    renewTerminal();
}

void ExecTerminalModel::adoptContainers(const std::vector<std::string>& names)
{
    if (!wasVisited_) {
        wasVisited_ = true;
        notify();
    }
    // A container that is still listed is kept. With "app" and "sidecar" listed, "sidecar" stays,
    // while a vanished "old" is replaced by "app". An empty list clears the choice.
    if (std::find(names.begin(), names.end(), container_) == names.end())
        selectContainer(names.empty() ? std::string() : names.front());
}

void ExecTerminalModel::selectContainer(const std::string& name)
{
    if (name == container_)
        return;
    disconnect();
    container_ = name;
    // Choosing another container lifts an earlier Disconnect, so connectIfNeeded() may open a
    // shell in it.
    disconnected_ = false;
    renewTerminal();
}

void ExecTerminalModel::setVisible(bool visible)
{
    const bool wasVisible = isVisible_;
    if (visible) {
        if (!isVisible_) {
            isVisible_ = true;
            notify();
        }
        flushPendingOutput();
        // The resize hook ignores changes while the tab is hidden, so the shell may still have an
        // old size. It is told the present one, but only on the change from hidden to visible.
        if (!wasVisible && phase_.kind == Phase::Kind::running && exec_)
            if (auto size = controller_->currentSize()) {
                try {
                    exec_->resize(int(size->columns), int(size->rows));
                } catch (const std::exception&) {
                    // A size lost on a closing connection: the end arrives through the events.
                }
            }
        return;
    }
    if (isVisible_) {
        isVisible_ = false;
        notify();
    }
    if (wasVisible)
        controller_->blur();
    if (hostedSurface_)
        hostedSurface_->removeFromParent();
    flushPendingOutput();
}

void ExecTerminalModel::connectIfNeeded(const kube::ClientConfiguration& config, const std::string& namespaceName,
                                        const std::string& pod, const std::string& container)
{
    // Ended and failed phases stop here too, including the refusals below, so repeated calls do
    // not retry by themselves. Only disconnect() brings the phase back to idle.
    if (!wasVisited_ || disconnected_ || phase_.kind != Phase::Kind::idle)
        return;
    // Never a same-named pod of another namespace: without the pod's own namespace there is no shell.
    if (namespaceName.empty()) {
        setPhase(Phase::failed(namespaceUnknownText));
        return;
    }
    if (auto problem = segmentProblem("namespace", namespaceName)) {
        setPhase(Phase::failed(*problem));
        return;
    }
    if (auto problem = segmentProblem("pod name", pod)) {
        setPhase(Phase::failed(*problem));
        return;
    }
    connect(config, namespaceName, pod, container);
}

void ExecTerminalModel::connect(const kube::ClientConfiguration& config, std::string namespaceName, std::string pod,
                                std::string container)
{
    disconnect();
    // Read after disconnect(), which has just moved it on; an earlier value would make this
    // attempt look superseded.
    const auto generation = generation_;
    setPhase(Phase::connecting());
    attempt_ = tasks_.spawn(attempt(weak_from_this(), open_, config, std::move(namespaceName), std::move(pod),
                                    std::move(container), generation),
                            "exec connection attempt");
}

// Static, with its arguments held by value, because the coroutine outlives the call that spawned
// it. It holds the model weakly while the connection is being opened, so a pending attempt does
// not keep the model alive.
asio::awaitable<void> ExecTerminalModel::attempt(async::WeakOwner<ExecTerminalModel> weak,
                                                 std::shared_ptr<TransportOpener> open, kube::ClientConfiguration config,
                                                 std::string namespaceName, std::string pod, std::string container,
                                                 std::uint64_t generation)
{
    if (async::isCancelled(co_await asio::this_coro::cancellation_state))
        co_return;
    std::shared_ptr<streaming::ExecTerminalTransport> transport;
    std::exception_ptr failure;
    try {
        // The shared pointer keeps the opener alive during the wait even if the model goes; a
        // coroutine lambda reads its captures through that object.
        transport = co_await (*open)(std::move(config), std::move(namespaceName), std::move(pod), std::move(container));
    } catch (...) {
        // Kept for later, because C++ allows no co_await inside a handler and the cancellation
        // state must be read first.
        failure = std::current_exception();
    }
    const bool cancelled = async::isCancelled(co_await asio::this_coro::cancellation_state);
    auto self = weak.lock();
    if (!self || cancelled || self->generation_ != generation) {
        // Superseded: a late transport is closed at once.
        if (transport)
            transport->close();
        co_return;
    }
    // This task is about to finish, so its id is dropped before a later disconnect() could try to
    // cancel it.
    self->attempt_.reset();
    if (failure) {
        self->setPhase(Phase::failed(failureText(failure)));
        co_return;
    }
    self->start(std::move(transport), generation);
}

void ExecTerminalModel::start(std::shared_ptr<streaming::ExecTerminalTransport> session, std::uint64_t generation)
{
    exec_ = session;
    attempt_.reset();
    // The hooks below are stored in the controller and in the model itself. Weak pointers keep
    // them from forming an ownership cycle or holding the transport open.
    async::WeakOwner<ExecTerminalModel> weak = weak_from_this();
    std::weak_ptr<streaming::ExecTerminalTransport> weakSession = session;
    auto current = [weak, weakSession, generation]() -> std::pair<std::shared_ptr<ExecTerminalModel>,
                                                                  std::shared_ptr<streaming::ExecTerminalTransport>> {
        auto self = weak.lock();
        auto transport = weakSession.lock();
        // Input passes only while this same connection is running and the tab is visible;
        // otherwise the hooks get an empty pair and drop the keys or the size.
        if (!self || !transport || self->generation_ != generation || !self->isVisible_ ||
            self->phase_.kind != Phase::Kind::running)
            return {};
        return {self, transport};
    };
    controller_->onTransportWrite = [current](std::string_view bytes) {
        if (auto [self, transport] = current(); transport) {
            try {
                transport->write(std::string(bytes));
            } catch (const std::exception&) {
                // Keys sent into a closing connection are lost; the end arrives through the events.
            }
        }
    };
    transportResize_ = [current](const sorinex::SorinexTerminalSize& size) {
        if (auto [self, transport] = current(); transport) {
            try {
                transport->resize(int(size.columns), int(size.rows));
            } catch (const std::exception&) {
            }
        }
    };
    // The size hook holds a copy of transportResize_, so it must be installed again after the
    // assignment above.
    installSizeHook();
    setPhase(Phase::running());
    // Size changes reported before this point found no transport, so the present size is sent once
    // by hand.
    if (isVisible_)
        if (auto size = controller_->currentSize()) {
            try {
                session->resize(int(size->columns), int(size->rows));
            } catch (const std::exception&) {
            }
        }
    pumpTask_ = tasks_.spawn(pump(weak, session->events(), generation), "exec event pump");
}

asio::awaitable<void> ExecTerminalModel::pump(async::WeakOwner<ExecTerminalModel> weak,
                                              std::shared_ptr<streaming::ExecEventStream> events,
                                              std::uint64_t generation)
{
    auto current = [&weak, generation](bool cancelled) -> std::shared_ptr<ExecTerminalModel> {
        auto self = weak.lock();
        if (!self || cancelled || self->generation_ != generation)
            return nullptr;
        return self;
    };
    // Set after a large chunk that emptied the queue, and used up by a single wait. A chunk of
    // 16384 bytes with depth 0 waits 1 ms before the next read; one of 16383 bytes, or one with
    // more events queued, does not.
    bool gather = false;
    for (;;) {
        std::optional<ExecEvent> event;
        std::exception_ptr failure;
        try {
            if (std::exchange(gather, false))
                co_await async::sleepFor(bulkOutputGather);
            event = co_await events->next();
        } catch (...) {
            failure = std::current_exception();
        }
        // Checked before the failure is looked at: a cancelled wait may arrive as an exception,
        // and it must not be shown as a failed shell. The strong reference lasts for this round
        // only and is gone before the next wait.
        auto self = current(async::isCancelled(co_await asio::this_coro::cancellation_state));
        if (!self)
            co_return;
        if (failure) {
            self->finish(failureText(failure), true, true);
            co_return;
        }
        if (!event) {
            self->finish(streamClosedText, false, true);
            co_return;
        }
        if (event->kind == ExecEvent::Kind::exit) {
            // The status's own sentence: "exit 3", the server's message, or that there was none.
            self->finish(event->status.description(), false, true);
            co_return;
        }
        self->receive(event->bytes);
        // Must be worked out before recycle() below takes the buffer.
        gather = event->bytes.size() >= bulkOutputBytes && events->depth() == 0;
        // receive() may have ended the session over the hidden limit, which clears exec_. The next
        // round then sees the cancellation or the new generation and stops.
        if (self->exec_)
            self->exec_->recycle(std::move(event->bytes));
    }
}

void ExecTerminalModel::receive(std::string_view bytes)
{
    if (isVisible_ && output_) {
        // Held output is older than this chunk and has to reach the terminal first.
        flushPendingOutput();
        output_(bytes);
        return;
    }
    if (isVisible_ && !output_ && controller_->currentSize()) {
        flushPendingOutput();
        controller_->processRemoteOutput(bytes);
        return;
    }
    // Output also lands here while the tab is visible but the terminal has no size yet. Exactly
    // 1048576 bytes may be held: with 1048000 held, 576 more fit, while 577 end the session and
    // discard what was held.
    if (pendingOutputBytes_ + bytes.size() > hiddenOutputLimit) {
        finish(hiddenOutputExceededText, true, false);
        return;
    }
    pendingOutput_.append(bytes);
    pendingOutputBytes_ += bytes.size();
}

void ExecTerminalModel::flushPendingOutput()
{
    if (!isVisible_ || pendingOutput_.empty())
        return;
    // A controller without a size cannot take the output yet; the size hook calls this again once
    // there is one.
    if (!output_ && !controller_->currentSize())
        return;
    // Emptied before the sink is called, so a nested flush finds nothing and cannot print the text
    // twice.
    std::string held = std::move(pendingOutput_);
    pendingOutput_.clear();
    pendingOutputBytes_ = 0;
    if (output_)
        output_(held);
    else
        controller_->processRemoteOutput(held);
}

void ExecTerminalModel::installSizeHook()
{
    async::WeakOwner<ExecTerminalModel> weak = weak_from_this();
    // Weak because the hook is stored in this very controller. Comparing it with controller_ below
    // silences the hook of a terminal that has since been replaced.
    std::weak_ptr<sorinex::SorinexTerminalController> weakController = controller_;
    controller_->setOnSizeChange([weak, weakController, resize = transportResize_](const sorinex::SorinexTerminalSize& size) {
        auto self = weak.lock();
        auto controller = weakController.lock();
        if (!self || !controller || controller != self->controller_)
            return;
        // The first size releases the output held for want of one, before the shell hears of the
        // new size.
        self->flushPendingOutput();
        if (resize)
            resize(size);
    });
}

// Tears down whatever stage the connection is in and may be called when there is none. The
// controller is kept, so the last screen stays readable. Held output is dropped, which is why
// finish() saves it beforehand.
void ExecTerminalModel::disconnect()
{
    ++generation_;
    if (attempt_)
        tasks_.cancel(*attempt_);
    attempt_.reset();
    if (pumpTask_)
        tasks_.cancel(*pumpTask_);
    pumpTask_.reset();
    controller_->onTransportWrite = nullptr;
    // Cleared before the hook is reinstalled, because the hook copies this value and would
    // otherwise keep the old connection's function.
    transportResize_ = nullptr;
    installSizeHook();
    if (auto open = std::exchange(exec_, nullptr))
        open->close();
    pendingOutput_.clear();
    pendingOutputBytes_ = 0;
    phase_ = Phase::idle();
    notify();
}

void ExecTerminalModel::finish(std::string text, bool failed, bool keepPendingOutput)
{
    // Copied because disconnect() clears it. Kept output appears on the next flush, so a shell
    // that ended while hidden still shows its last lines.
    std::string kept = keepPendingOutput ? pendingOutput_ : std::string();
    disconnect();
    pendingOutputBytes_ = kept.size();
    pendingOutput_ = std::move(kept);
    setPhase(failed ? Phase::failed(std::move(text)) : Phase::ended(std::move(text)));
}

// The model owns the surface; the returned pointer is good only until renewTerminal() destroys it.
ExecTerminalModel::HostedSurface* ExecTerminalModel::hostedSurfaceView()
{
    if (!hostedSurface_ && surfaces_) {
        hostedSurface_ = surfaces_(controller_);
        notify();
    }
    return hostedSurface_.get();
}

} // namespace dorvane::exec
