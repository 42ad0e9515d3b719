#include "Dorvane/fleet/FleetCardContent.h"

#include "Dorvane/components/AgeFormat.h"

#include <algorithm>
#include <chrono>

namespace dorvane::fleet {
namespace {

using Kind = FleetProbe::Unreachable::Kind;
using components::StatusSeverity;

constexpr std::int64_t secondsPerDay = 86400;

std::int64_t secondsBetween(kube::Timestamp from, kube::Timestamp to)
{
    return std::chrono::duration_cast<std::chrono::seconds>(to - from).count();
}

} // namespace

std::int64_t certificateWindowDays(std::int64_t warningDays, std::int64_t criticalDays)
{
    return std::max<std::int64_t>(0, std::max(warningDays, criticalDays));
}

bool certificateNeedsAttention(kube::Timestamp notAfter, kube::Timestamp now, std::int64_t windowDays)
{
    return notAfter - now <= std::chrono::seconds(windowDays * secondsPerDay);
}

std::string unreachableTitle(const FleetProbe::Unreachable& reason)
{
    switch (reason.kind) {
    case Kind::dns: return "Host not found";
    case Kind::tcp: return "No response";
    case Kind::tls: return "TLS failed";
    case Kind::auth: return "Not authorized";
    case Kind::config: return "Invalid config";
    case Kind::other: return "Unreachable";
    }
    return "Unreachable";
}

FleetCardContent::FleetCardContent(FleetCardInputs inputs, kube::Timestamp now) : inputs_(std::move(inputs)), now_(now) {}

const FleetProbe::Snapshot* FleetCardContent::snapshot() const
{
    if (!inputs_.state)
        return nullptr;
    const auto* reachable = std::get_if<FleetModel::Reachable>(&*inputs_.state);
    return reachable ? &reachable->snapshot : nullptr;
}

const FleetProbe::Unreachable* FleetCardContent::reason() const
{
    if (!inputs_.state)
        return nullptr;
    const auto* unreachable = std::get_if<FleetModel::Unreachable>(&*inputs_.state);
    return unreachable ? &unreachable->reason : nullptr;
}

std::optional<kube::Timestamp> FleetCardContent::resultTime() const
{
    if (!inputs_.state)
        return std::nullopt;
    if (const auto* reachable = std::get_if<FleetModel::Reachable>(&*inputs_.state))
        return reachable->at;
    if (const auto* unreachable = std::get_if<FleetModel::Unreachable>(&*inputs_.state))
        return unreachable->at;
    return std::nullopt;
}

std::string FleetCardContent::statusTitle() const
{
    if (snapshot())
        return "Reachable";
    if (const auto* why = reason())
        return unreachableTitle(*why);
    return "Probing\u2026";
}

FleetSymbol FleetCardContent::statusSymbol() const
{
    using components::SystemColor;
    if (snapshot())
        return {"antenna.radiowaves.left.and.right", SystemColor::green};
    if (const auto* why = reason())
        return why->kind == Kind::auth ? FleetSymbol{"arrow.trianglehead.clockwise", SystemColor::orange}
                                       : FleetSymbol{"xmark.circle.fill", SystemColor::red};
    return {"ellipsis.circle", SystemColor::blue};
}

bool FleetCardContent::certificateExpired() const
{
    return inputs_.clientCertNotAfter && *inputs_.clientCertNotAfter < now_;
}

std::string FleetCardContent::expiredAge() const { return components::formatAge(*inputs_.clientCertNotAfter, now_); }

std::optional<FleetChip> FleetCardContent::clientCertLine() const
{
    if (!inputs_.clientCertNotAfter)
        return std::nullopt;
    if (certificateExpired())
        return FleetChip{"client cert expired " + expiredAge() + " ago", StatusSeverity::error};
    const auto window = certificateWindowDays(inputs_.certWarningDays, inputs_.certCriticalDays);
    const auto remaining = secondsBetween(now_, *inputs_.clientCertNotAfter);
    if (remaining > window * secondsPerDay)
        return std::nullopt;
    const auto days = remaining / secondsPerDay;
    if (days < 1)
        return FleetChip{"client cert expires today", StatusSeverity::warning};
    return FleetChip{"client cert expires in " + std::to_string(days) + " days", StatusSeverity::warning};
}

std::optional<std::string> FleetCardContent::failureExplanation() const
{
    const auto* why = reason();
    if (!why)
        return std::nullopt;
    switch (why->kind) {
    case Kind::dns:
        return "The API server host does not resolve. The kubeconfig cluster entry may point at a name that is gone.";
    case Kind::tcp:
        return "The host resolves but is not answering. The cluster may be down, or unreachable from this network.";
    case Kind::tls:
        if (certificateExpired())
            return "The TLS handshake failed \u2014 this context's client certificate expired " + expiredAge() + " ago.";
        return "Connected, but the TLS handshake failed. The server certificate or the kubeconfig CA may be stale.";
    case Kind::auth:
        if (certificateExpired())
            return "The server rejected the credentials \u2014 this context's client certificate expired " + expiredAge() + " ago.";
        return "The server answered but rejected the credentials. The token or client certificate may have expired.";
    case Kind::config: return "The kubeconfig entry for this context is incomplete or malformed.";
    case Kind::other: return why->text;
    }
    return why->text;
}

bool FleetCardContent::explanationIsMono() const
{
    const auto* why = reason();
    return why && why->kind == Kind::other;
}

std::vector<FleetStat> FleetCardContent::stats() const
{
    const auto* shot = snapshot();
    if (!shot)
        return {};
    const std::string none = "\u2014";
    auto counted = [](std::int64_t count, bool truncated) { return (truncated ? "\u2265" : "") + std::to_string(count); };
    return {
        {"nodes ready", shot->nodes ? std::to_string(shot->nodes->ready) + "/" + std::to_string(shot->nodes->total) : none},
        {"pods", shot->pods ? counted(shot->pods->total(), shot->pods->truncated) : none},
        {"warnings / 1h", shot->warnings ? counted(shot->warnings->recent, shot->warnings->truncated) : none},
    };
}

std::vector<FleetChip> FleetCardContent::problemChips() const
{
    const auto* shot = snapshot();
    if (!shot)
        return {};
    std::vector<FleetChip> chips;
    if (shot->nodes && shot->nodes->total - shot->nodes->ready >= 1)
        chips.push_back({std::to_string(shot->nodes->total - shot->nodes->ready) + " not ready", StatusSeverity::warning});
    if (shot->pods) {
        const auto& pods = *shot->pods;
        if (pods.pending >= 1)
            chips.push_back({std::to_string(pods.pending) + " pending", StatusSeverity::progressing});
        if (pods.failed >= 1)
            chips.push_back({std::to_string(pods.failed) + " failed", StatusSeverity::error});
        if (pods.unknown >= 1)
            chips.push_back({std::to_string(pods.unknown) + " unknown", StatusSeverity::unknown});
    }
    return chips;
}

std::string FleetCardContent::accessibilitySummary() const
{
    const auto& name = inputs_.name;
    const auto certificate = clientCertLine();
    const auto checked = resultTime() ? components::formatAge(*resultTime(), now_) : std::string();
    if (const auto* shot = snapshot()) {
        std::vector<std::string> parts{name + ", reachable", "Kubernetes " + shot->serverVersion};
        parts.push_back(shot->nodes ? std::to_string(shot->nodes->ready) + " of " + std::to_string(shot->nodes->total) +
                                          " nodes ready"
                                    : "node status unavailable");
        if (shot->pods) {
            const auto total = std::to_string(shot->pods->total()) + (shot->pods->truncated ? " or more" : "");
            const auto notRunning = shot->pods->notRunning();
            parts.push_back(notRunning > 0 ? total + " pods, " + std::to_string(notRunning) + " not running"
                                           : total + " pods, all settled");
        } else {
            parts.push_back("pod status unavailable");
        }
        if (shot->warnings) {
            if (shot->warnings->recent > 0)
                parts.push_back(std::to_string(shot->warnings->recent) + (shot->warnings->truncated ? " or more" : "") +
                                " warnings in the last hour");
            else
                parts.push_back("no warnings in the last hour");
        } else {
            parts.push_back("warning status unavailable");
        }
        if (certificate)
            parts.push_back(certificate->text);
        parts.push_back("checked " + checked + " ago");
        if (inputs_.isOpen)
            parts.push_back("open in a window");
        std::string spoken;
        for (const auto& part : parts)
            spoken += (spoken.empty() ? "" : ". ") + part;
        return spoken + ".";
    }
    if (const auto* why = reason()) {
        std::string spoken = name + ", " + (why->kind == Kind::auth ? "reachable but not authorized" : "unreachable") + ". " +
                             statusTitle() + ".";
        if (certificate)
            spoken += " " + certificate->text + ".";
        return spoken + " Checked " + checked + " ago. Recovery details available below.";
    }
    return name + ", probing. Contacting the API server.";
}

std::string FleetCardContent::helpText() const { return "Open " + inputs_.name + " in its own window"; }

} // namespace dorvane::fleet
