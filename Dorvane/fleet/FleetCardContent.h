// What a fleet context card says: its status title and symbol, the client-certificate line, the
// figures and problem chips of a reachable context, the explanation of a failure and the spoken
// summary. Worked out from the card's inputs each time it is drawn.
#pragma once

#include "Dorvane/components/StatusSeverity.h"
#include "Dorvane/components/SystemColor.h"
#include "Dorvane/fleet/FleetModel.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace dorvane::fleet {

struct FleetCardInputs {
    std::string name;
    std::optional<FleetModel::ItemState> state; // none before the first probe is scheduled
    std::optional<kube::Timestamp> clientCertNotAfter;
    bool isOpen = false;
    std::int64_t certWarningDays = 28;
    std::int64_t certCriticalDays = 7;
    friend bool operator==(const FleetCardInputs&, const FleetCardInputs&) = default;
};

struct FleetChip {
    std::string text;
    components::StatusSeverity severity;
    friend bool operator==(const FleetChip&, const FleetChip&) = default;
};

struct FleetStat {
    std::string label;
    std::string value;
    friend bool operator==(const FleetStat&, const FleetStat&) = default;
};

struct FleetSymbol {
    std::string name;
    components::SystemColor color;
    friend bool operator==(const FleetSymbol&, const FleetSymbol&) = default;
};

/// The days within which a client certificate counts as expiring: max(0, max(warning, critical)).
std::int64_t certificateWindowDays(std::int64_t warningDays, std::int64_t criticalDays);
/// Whether a certificate ending at `notAfter` is inside the window at `now` (an expired one always is).
bool certificateNeedsAttention(kube::Timestamp notAfter, kube::Timestamp now, std::int64_t windowDays);

/// "Host not found", "No response", "TLS failed", "Not authorized", "Invalid config", "Unreachable".
std::string unreachableTitle(const FleetProbe::Unreachable& reason);

class FleetCardContent {
public:
    FleetCardContent(FleetCardInputs inputs, kube::Timestamp now);

    std::string statusTitle() const;
    FleetSymbol statusSymbol() const;
    std::optional<FleetChip> clientCertLine() const;
    /// For an unreachable context: what "Recovery details" explains; monospaced for `other`.
    std::optional<std::string> failureExplanation() const;
    bool explanationIsMono() const;
    /// "nodes ready", "pods", "warnings / 1h" of a reachable context; "≥" before a truncated count.
    std::vector<FleetStat> stats() const;
    /// The not-ready, pending, failed and unknown chips whose counts are at least 1.
    std::vector<FleetChip> problemChips() const;
    std::string accessibilitySummary() const;
    std::string helpText() const; // "Open <name> in its own window"

    const FleetCardInputs& inputs() const { return inputs_; }
    /// When the shown result was taken; none while probing.
    std::optional<kube::Timestamp> resultTime() const;
    const FleetProbe::Snapshot* snapshot() const;
    const FleetProbe::Unreachable* reason() const;

private:
    bool certificateExpired() const;
    std::string expiredAge() const;

    FleetCardInputs inputs_;
    kube::Timestamp now_;
};

} // namespace dorvane::fleet
