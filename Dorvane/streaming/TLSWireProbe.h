// Finds out which certificate chain an endpoint really serves: a TCP connection, a TLS handshake
// that accepts whatever is presented (nothing received is trusted or used), and no application data.
#pragma once

#include "Dorvane/streaming/PortForwardSession.h"
#include "Dorvane/streaming/TLSWireProbeError.h"
#include "Platform/kube/ClientConfiguration.h"
#include "Platform/x509/Certificate.h"

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace dorvane::streaming::TLSWireProbe {

struct Captured {
    std::vector<x509::Certificate> chain; // as presented, the server's own certificate first; never empty
    std::chrono::system_clock::time_point capturedAt;
};

// How long a capture may take, connection and handshake together.
inline constexpr std::chrono::seconds captureLimit{6};

// Captures the chain of host:port (a DNS name or an IP literal). The port is clamped into
// 0...65535; `sni`, when present and not empty, is sent as the TLS server name. Runs on the
// event-loop group and resumes on the caller's executor. Throws ProbeError (timeout once `limit` has
// passed), or the caller's cancellation; the connection is closed before it returns either way.
boost::asio::awaitable<Captured> capture(std::string host, std::int64_t port, std::optional<std::string> sni,
                                         std::chrono::steady_clock::duration limit = captureLimit);

// The message of the API Status object that ends an error text: everything from its first "{" must
// be one JSON object; none when there is no such object or it has no text message.
std::optional<std::string> statusMessage(const std::string& errorText);

// The connection failures a port forward reported, shared between its collector and a reader.
class ConnectionFailures {
public:
    void append(std::string message);
    std::vector<std::string> messages() const;

private:
    mutable std::mutex mutex_;
    std::vector<std::string> messages_;
};

// Reads the session's events to their end (it must be their only reader) and keeps the message of
// every failed connection. Returns when the events end or the caller is cancelled.
boost::asio::awaitable<void> collectConnectionFailures(std::shared_ptr<PortForwardSession> session,
                                                       std::shared_ptr<ConnectionFailures> failures);

// How long a failed capture through a forward waits for the forward's own account of the failure.
inline constexpr std::chrono::milliseconds forwardFailureGrace{300};

// Captures what a pod port serves, through a temporary forward on an automatic local port whose
// connections go where `resolve` says. When the capture fails and the forward reported a failed
// connection, the error names that failure instead: "The forward's backend connection failed: "
// and the Status message of the last one (or its whole text). The forward ends before it returns.
boost::asio::awaitable<Captured> captureThroughForward(kube::ClientConfiguration config,
                                                       PortForwardSession::Resolve resolve,
                                                       std::optional<std::string> sni);

} // namespace dorvane::streaming::TLSWireProbe
