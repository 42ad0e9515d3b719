// What a terminal controller's host talks to on the other side: a local PTY process, or a remote
// stream such as a pod's exec channel. Its owner sets the two events before it starts; they may
// arrive on any thread, so the owner hops to the main thread itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace sorinex {

struct SorinexTransportSize {
    long columns = 120;
    long rows = 34;

    friend bool operator==(const SorinexTransportSize&, const SorinexTransportSize&) = default;
};

struct SorinexTransportEvents {
    // One chunk of what the other side wrote, in order.
    std::function<void(std::string)> onOutput;
    // Once, after the last output, with the exit code (128 + n for signal n).
    std::function<void(std::int32_t)> onExit;
};

class SorinexTerminalTransport {
public:
    virtual ~SorinexTerminalTransport() = default;
    // Queues input; never blocks.
    virtual void write(std::string bytes) = 0;
    virtual void resize(SorinexTransportSize size) = 0;
    // Ends the other side; the exit event follows once it has gone.
    virtual void terminate() = 0;
    // The owner has handed on `bytes` of output. A transport may stop reading while too much is
    // outstanding, so that a flood waits at its source instead of piling up in memory.
    virtual void outputConsumed(std::size_t bytes) { (void)bytes; }
};

} // namespace sorinex
