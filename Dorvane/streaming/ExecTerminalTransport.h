// What the exec terminal drives a pod shell through: its event stream, keystrokes, sizes and close.
// ExecSession is the one implementation.
#pragma once

#include "Dorvane/streaming/ExecEvent.h"

#include <memory>
#include <string>

namespace dorvane::streaming {

class ExecTerminalTransport {
public:
    virtual ~ExecTerminalTransport() = default;

    // Read once, by one consumer.
    virtual const std::shared_ptr<ExecEventStream>& events() const = 0;
    // Standard input bytes, sent as they are; throws WebSocketError connectionClosed once closed.
    virtual void write(std::string bytes) = 0;
    // The terminal's columns and rows; throws as write does.
    virtual void resize(int width, int height) = 0;
    // Ends the connection; never throws; idempotent.
    virtual void close() = 0;
    // Hands back the storage of an output event's bytes once they are taken, for later output to
    // be read into; any thread. A transport with no use for it drops it.
    virtual void recycle(std::string) {}
};

} // namespace dorvane::streaming
