// One local port forward: a listener on 127.0.0.1 that tunnels every accepted connection to a pod
// port through a port-forward WebSocket stream of its own. It reports what happens as events and
// never retries or reconnects by itself.
#pragma once

#include "Dorvane/streaming/PortForwardEvent.h"
#include "Dorvane/streaming/PortForwardEventStream.h"
#include "Platform/kube/ClientConfiguration.h"

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <functional>
#include <memory>

namespace dorvane::streaming {

class PortForwardSession {
public:
    using Target = PortForwardTarget;
    using Termination = PortForwardTermination;
    using Event = PortForwardEvent;
    // Where the next accepted connection goes. Called once per connection, off the main thread and
    // possibly concurrently; an error it throws fails only that connection.
    using Resolve = std::function<boost::asio::awaitable<Target>()>;

    static constexpr const char* subprotocol = "v4.channel.k8s.io";

    // Listens on 127.0.0.1:`localPort` (0: a port the system chooses) with SO_REUSEADDR. A bind
    // failure (a port in use, say) is thrown unchanged and leaves nothing running.
    static boost::asio::awaitable<std::shared_ptr<PortForwardSession>> start(kube::ClientConfiguration config,
                                                                             Resolve resolve,
                                                                             std::uint16_t localPort);

    // A session whose events come from elsewhere; `stop` is what cancel() does. start() builds one
    // over its listener.
    PortForwardSession(std::uint16_t localPort, std::shared_ptr<PortForwardEventStream> events,
                       std::function<void()> stop);
    // Releasing the session stops it.
    ~PortForwardSession();
    PortForwardSession(const PortForwardSession&) = delete;
    PortForwardSession& operator=(const PortForwardSession&) = delete;

    // The port really bound.
    std::uint16_t localPort() const { return localPort_; }
    // Everything the session reports, ending with one Terminated event; one consumer.
    PortForwardEventStream& events() { return *events_; }
    // Stops the listener: its connections close, then Terminated(stopped) ends the events. Any
    // thread; calling it again does nothing.
    void cancel();

    // The path of a target's port-forward stream; the client's bad-URL error for a namespace or pod
    // name that is not a single path segment.
    static std::string streamPath(const Target& target);

private:
    std::uint16_t localPort_;
    std::shared_ptr<PortForwardEventStream> events_;
    std::function<void()> stop_;
};

} // namespace dorvane::streaming
