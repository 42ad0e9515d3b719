// One kubeconfig context asked whether its API server answers and how healthy it looks: version,
// node readiness, pod phases and recent warning events, with a client of the probe's own.
#pragma once

#include "Dorvane/client/TransportLimits.h"
#include "Platform/kube/ClientConfiguration.h"
#include "Platform/kube/Iso8601.h"
#include "Platform/kube/KubeConfig.h"
#include "Platform/system/EnvironmentVariables.h"

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace dorvane::fleet {

/// A namespace of the probe's value types and operations; it has no instances.
class FleetProbe {
public:
    struct NodeSummary {
        std::int64_t ready = 0;
        std::int64_t total = 0;
        friend bool operator==(const NodeSummary&, const NodeSummary&) = default;
    };

    struct PodSummary {
        std::int64_t running = 0;
        std::int64_t pending = 0;
        std::int64_t succeeded = 0;
        std::int64_t failed = 0;
        std::int64_t unknown = 0;
        bool truncated = false; // the server holds more pods than the one page read
        std::int64_t total() const { return running + pending + succeeded + failed + unknown; }
        std::int64_t notRunning() const { return pending + failed + unknown; }
        friend bool operator==(const PodSummary&, const PodSummary&) = default;
    };

    struct EventSummary {
        std::int64_t recent = 0; // warning events dated within the last hour
        bool truncated = false;
        friend bool operator==(const EventSummary&, const EventSummary&) = default;
    };

    struct Snapshot {
        std::string serverVersion;
        std::optional<NodeSummary> nodes; // absent when the list failed or did not decode
        std::optional<PodSummary> pods;
        std::optional<EventSummary> warnings;
        friend bool operator==(const Snapshot&, const Snapshot&) = default;
    };

    /// Why a context is unreachable; `text` is set for `other` alone.
    struct Unreachable {
        enum class Kind { other, dns, tcp, tls, auth, config };
        Kind kind = Kind::other;
        std::string text;

        static Unreachable other(std::string text) { return {Kind::other, std::move(text)}; }
        static Unreachable of(Kind kind) { return {kind, {}}; }
        friend bool operator==(const Unreachable&, const Unreachable&) = default;
    };

    using Outcome = std::variant<Snapshot, Unreachable>;

    /// The probe: GET /version, then nodes, pods (one page of 2000) and warning events (one page of
    /// 500) at once. Never fails: a failed version request becomes `Unreachable`, a failed list an
    /// absent summary. The client is shut down before it returns; the caller resumes on its executor.
    static boost::asio::awaitable<Outcome> probe(kube::ClientConfiguration config,
                                                 client::TransportLimits limits = client::TransportLimits::standard());

    /// The notAfter of the first certificate of the context user's client certificate: the inline
    /// data, else the file (relative paths as the loader resolved them, against the kubeconfig's
    /// folder; "~/" from the home directory). None when there is none to read.
    static std::optional<kube::Timestamp> clientCertificateExpiry(std::string_view contextName,
                                                                  const kube::KubeConfig& kubeConfig,
                                                                  const EnvironmentVariables& environment);

    /// The reason for a failed version request (never `config`).
    static Unreachable classify(const std::exception_ptr& failure);
    /// The one-line text of a failure no rule places: the description's first non-empty line, cut to
    /// 200 characters and "…".
    static std::string failureSummary(const std::exception_ptr& failure);

    /// The server version as shown: gitVersion, else "v<major>.<minor>" with "?" for a missing part.
    static std::string serverVersionText(const std::optional<std::string>& major, const std::optional<std::string>& minor,
                                         const std::optional<std::string>& gitVersion);

    FleetProbe() = delete;
};

} // namespace dorvane::fleet
