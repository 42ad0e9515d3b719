// Finds out which certificate chain an endpoint really serves: a TCP connection, a TLS handshake
// that accepts whatever is presented (nothing received is trusted or used), and no application data.
#pragma once

#include "Dorvane/streaming/TLSWireProbeError.h"
#include "Platform/x509/Certificate.h"

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstdint>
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
// event-loop group and resumes on the caller's executor. Throws ProbeError, or the caller's
// cancellation; the connection is closed before it returns either way.
boost::asio::awaitable<Captured> capture(std::string host, std::int64_t port, std::optional<std::string> sni);

// The message of the API Status object that ends an error text: everything from its first "{" must
// be one JSON object; none when there is no such object or it has no text message.
std::optional<std::string> statusMessage(const std::string& errorText);

} // namespace dorvane::streaming::TLSWireProbe
