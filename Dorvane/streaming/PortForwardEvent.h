// What a port forward reports: one event stream per listener, read by one consumer.
#pragma once

#include "Dorvane/streaming/ServiceBackendResolver.h"

#include <string>
#include <variant>

namespace dorvane::streaming {

// How a listener ended.
struct PortForwardTermination {
    enum class Kind { failed, stopped };
    Kind kind = Kind::stopped;
    std::string message; // failed: the description of the error that ended the listener

    static PortForwardTermination failed(std::string message) { return {Kind::failed, std::move(message)}; }
    static PortForwardTermination stopped() { return {}; }
    bool operator==(const PortForwardTermination&) const = default;
};

namespace PortForwardEvents {

// Right after the resolve function chose where an accepted connection goes.
struct Resolved {
    PortForwardTarget target;
    bool operator==(const Resolved&) const = default;
};
// A connection failed, or the server sent error text for it.
struct ConnectionFailed {
    std::string message;
    bool operator==(const ConnectionFailed&) const = default;
};
// The listener has ended: always the last event.
struct Terminated {
    PortForwardTermination termination;
    bool operator==(const Terminated&) const = default;
};
// First event of every accepted connection.
struct ConnectionOpened {
    bool operator==(const ConnectionOpened&) const = default;
};
// Last event of every accepted connection, one per ConnectionOpened.
struct ConnectionClosed {
    bool operator==(const ConnectionClosed&) const = default;
};

} // namespace PortForwardEvents

using PortForwardEvent =
    std::variant<PortForwardEvents::Resolved, PortForwardEvents::ConnectionFailed, PortForwardEvents::Terminated,
                 PortForwardEvents::ConnectionOpened, PortForwardEvents::ConnectionClosed>;

} // namespace dorvane::streaming
