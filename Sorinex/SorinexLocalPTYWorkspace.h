// A ready-made local shell: one terminal controller paired with a local PTY process, with start,
// stop and toggle, and a status and one-line message for the host to show. Main thread only;
// `changed` fires after a field takes a new value (every assignment of the process).
#pragma once

#include "Platform/async/Signal.h"
#include "Sorinex/SorinexLocalPTYProcess.h"
#include "Sorinex/SorinexProcessSpec.h"
#include "Sorinex/SorinexSurfaceDiagnostics.h"
#include "Sorinex/SorinexTerminalController.h"
#include "Sorinex/SorinexTerminalSize.h"

#include <boost/asio/any_io_executor.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

namespace sorinex {

class SorinexLocalPTYWorkspace {
public:
    struct Failed {
        std::string text;
        friend bool operator==(const Failed&, const Failed&) = default;
    };
    struct Disconnected {
        friend bool operator==(const Disconnected&, const Disconnected&) = default;
    };
    struct Running {
        friend bool operator==(const Running&, const Running&) = default;
    };
    using Status = std::variant<Failed, Disconnected, Running>;

    // Starts a transport for `spec` at `size` with `events`, or throws SorinexPTYError.
    using TransportFactory = std::function<std::unique_ptr<SorinexTerminalTransport>(
        const SorinexProcessSpec& spec, SorinexTransportSize size, SorinexTransportEvents events)>;
    // Local processes that pause reading while `outputWindow` bytes wait for the main thread.
    static constexpr std::size_t defaultOutputWindow = 1 << 20;
    static TransportFactory localProcessFactory(std::size_t outputWindow = defaultOutputWindow);

    SorinexLocalPTYWorkspace(std::optional<SorinexProcessSpec> processSpec,
        std::shared_ptr<SorinexTerminalController> controller, boost::asio::any_io_executor mainExecutor,
        TransportFactory factory = localProcessFactory());
    // With a new controller on the same executor.
    SorinexLocalPTYWorkspace(std::optional<SorinexProcessSpec> processSpec, boost::asio::any_io_executor mainExecutor);
    ~SorinexLocalPTYWorkspace();
    SorinexLocalPTYWorkspace(const SorinexLocalPTYWorkspace&) = delete;
    SorinexLocalPTYWorkspace& operator=(const SorinexLocalPTYWorkspace&) = delete;

    void start();
    void stop();
    void toggle();
    bool isRunning() const { return std::holds_alternative<Running>(status_); }
    void write(std::string bytes);
    void resize(long columns, long rows);

    const std::shared_ptr<SorinexTerminalController>& controller() const { return controller_; }
    const SorinexProcessSpec& processSpec() const { return processSpec_; }
    void setProcessSpec(SorinexProcessSpec spec);
    const Status& status() const { return status_; }
    const std::optional<SorinexTerminalSize>& terminalSize() const { return terminalSize_; }
    const std::optional<SorinexSurfaceDiagnostics>& diagnostics() const { return diagnostics_; }
    const std::string& statusMessage() const { return statusMessage_; }
    const std::optional<std::string>& lastErrorMessage() const { return lastErrorMessage_; }
    const std::optional<std::int32_t>& lastExitCode() const { return lastExitCode_; }
    bool hasProcess() const { return process_ != nullptr; }

    dorvane::async::Signal<void()> changed;

private:
    template <typename T>
    void assign(T& field, T value);
    void setProcess(std::unique_ptr<SorinexTerminalTransport> process);
    void bindController();
    void exited(std::int32_t code);
    std::string programName() const;

    std::shared_ptr<SorinexTerminalController> controller_;
    boost::asio::any_io_executor mainExecutor_;
    TransportFactory factory_;
    SorinexProcessSpec processSpec_;
    Status status_ = Disconnected{};
    std::optional<SorinexTerminalSize> terminalSize_;
    std::optional<SorinexSurfaceDiagnostics> diagnostics_;
    std::string statusMessage_ = "Ready to start local shell.";
    std::optional<std::string> lastErrorMessage_;
    std::optional<std::int32_t> lastExitCode_;
    std::unique_ptr<SorinexTerminalTransport> process_;
    // Alive while the current shell's exit may still be reported.
    std::shared_ptr<int> currentRun_;
    // Hooks and posted work hold this weakly; it goes first so they fall silent.
    std::shared_ptr<SorinexLocalPTYWorkspace*> self_;
};

} // namespace sorinex
