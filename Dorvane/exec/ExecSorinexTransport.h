// An exec shell as the terminal package sees a transport: its output and exit handed to the
// terminal controller's events, keystrokes and sizes passed on. Output waits in the exec session
// (and, behind it, in the socket) while `outputWindow` bytes have not been consumed by the owner.
#pragma once

#include "Dorvane/streaming/ExecTerminalTransport.h"
#include "Sorinex/SorinexTerminalTransport.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace dorvane::async {
class DetachedTask;
}

namespace dorvane::exec {

class ExecSorinexTransport final : public sorinex::SorinexTerminalTransport {
public:
    static constexpr std::size_t defaultOutputWindow = 1 << 20;

    // Starts relaying `shell`'s events to `events`, off the main thread and in order: output (standard
    // output and standard error alike), then one exit with exitCodeOf the status; -1 when the stream
    // failed.
    ExecSorinexTransport(std::shared_ptr<streaming::ExecTerminalTransport> shell,
                         sorinex::SorinexTransportEvents events, std::size_t outputWindow = defaultOutputWindow);
    // Closes the shell; once it returns, no event is delivered.
    ~ExecSorinexTransport() override;
    ExecSorinexTransport(const ExecSorinexTransport&) = delete;
    ExecSorinexTransport& operator=(const ExecSorinexTransport&) = delete;

    // Errors of a closed shell are dropped: keystrokes after the end go nowhere.
    void write(std::string bytes) override;
    // Sizes are clamped into 1...65535.
    void resize(sorinex::SorinexTransportSize size) override;
    void terminate() override;
    void outputConsumed(std::size_t bytes) override;

    // 0 for success, the exit code when the status had one (clamped to 32 bits), else -1.
    static std::int32_t exitCodeOf(const streaming::ExecExitStatus& status);

    struct Relay;

private:
    std::shared_ptr<streaming::ExecTerminalTransport> shell_;
    std::shared_ptr<Relay> relay_;
    std::shared_ptr<async::DetachedTask> relayTask_;
};

} // namespace dorvane::exec
