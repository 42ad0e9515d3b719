#include "Dorvane/certificates/CertificateWidgetContent.h"

#include "Dorvane/stores/PortForwardStartModel.h"

namespace dorvane::certificates {

using components::StatusSeverity;
using components::SystemColor;

std::string compactDurationText(std::int64_t seconds)
{
    if (seconds < 60)
        return "<1 min";
    if (seconds < 3600)
        return std::to_string(seconds / 60) + " min";
    if (seconds < 172800)
        return std::to_string(seconds / 3600) + " h";
    return std::to_string(seconds / 86400) + " d";
}

std::string relativeExpiryText(const std::optional<kube::Timestamp>& notAfter, kube::Timestamp now)
{
    if (!notAfter)
        return "\u2014";
    const auto d = std::chrono::duration_cast<std::chrono::seconds>(*notAfter - now).count();
    if (*notAfter == now)
        return "now";
    if (*notAfter > now)
        return "in " + compactDurationText(d);
    // A difference below a second either way still reads as under a minute.
    return compactDurationText(-d) + " ago";
}

CoverageChipContent CoverageChipContent::of(const CertSourceCoverage& source)
{
    using Case = CertSourceCoverage::State::Case;
    CoverageChipContent chip;
    chip.symbol = source.symbol;
    const auto& label = source.label;
    switch (source.state.kind) {
    case Case::ok:
        chip.text = label + " \u00b7 " + std::to_string(source.state.count);
        chip.help = std::to_string(source.state.count) + " read from " + label;
        chip.iconColor = chip.textColor = SystemColor::secondary;
        break;
    case Case::error:
        chip.text = label + " \u2014 error";
        chip.help = source.state.message;
        chip.iconColor = SystemColor::red;
        chip.textColor = SystemColor::primary;
        break;
    case Case::denied:
        chip.text = label + " \u2014 no access";
        chip.help = "This role can't read " + label + " \u2014 the inventory is built from the remaining sources.";
        chip.iconColor = SystemColor::orange;
        chip.textColor = SystemColor::primary;
        break;
    case Case::absent:
        chip.text = label + " \u2014 not installed";
        chip.help = label + " isn't installed on this cluster.";
        chip.iconColor = chip.textColor = SystemColor::tertiary;
        break;
    }
    return chip;
}

std::vector<FindingChip> findingChips(const CertRecord& record, const CertProbeAttempt* attempt)
{
    using Verdict = CertProbeAttempt::Verdict::Case;
    std::vector<FindingChip> chips;
    if (attempt && attempt->verdict.kind == Verdict::staleServing)
        chips.push_back({"stale \u2014 confirmed", StatusSeverity::error});
    else if (record.stale.suspect && record.stale.provable)
        chips.push_back({"stale \u2014 subPath", StatusSeverity::error});
    else if (record.stale.suspect)
        chips.push_back({"stale? " + std::to_string(record.stale.stalePods) +
                             (record.stale.stalePods == 1 ? " pod" : " pods"),
                         StatusSeverity::warning});
    if (attempt && attempt->verdict.kind == Verdict::bundleDrift)
        chips.push_back({"drift \u2014 confirmed", StatusSeverity::error});
    else if (record.drift.kind == CertRecord::DriftState::Case::drifted)
        chips.push_back({"drift", StatusSeverity::error});
    if (record.cr && record.cr->ready == false)
        chips.push_back({"not Ready", StatusSeverity::warning});
    if (record.crSecretMismatch)
        chips.push_back({"CR \u2260 Secret", StatusSeverity::warning});
    if (record.consumersLackReloader())
        chips.push_back({"no reload", StatusSeverity::inactive});
    if (record.insecureSkipTLSVerify)
        chips.push_back({"verify off", StatusSeverity::warning});
    return chips;
}

std::int64_t manualProbePort(std::string_view text)
{
    return PortForwardStartModel::parsePortNumber(text).value_or(443);
}

std::string manualProbeHost(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(" \t");
    return std::string(text.substr(first, last - first + 1));
}

std::optional<std::string> manualProbeServerName(std::string_view text)
{
    if (text.empty())
        return std::nullopt;
    return std::string(text);
}

} // namespace dorvane::certificates
