#include "Dorvane/writes/DrainTexts.h"

namespace dorvane::writes {

std::string DrainTexts::exampleCommand(const DrainRun& run)
{
    return "# Example only: does not preserve this reviewed plan\n" + NodeDrain::kubectlCommand(run.name(), run.options());
}

std::string DrainTexts::drainHelp(const DrainRun& run)
{
    if (run.planError())
        return *run.planError();
    if (!run.blockedPods().empty())
        return "Resolve the blocked pods first.";
    return exampleCommand(run);
}

std::string DrainTexts::blockedHints(const DrainRun::BlockedCounts& counts)
{
    std::string hints;
    auto add = [&hints](const std::string& part) { hints += (hints.empty() ? "" : " \u00b7 ") + part; };
    if (counts.emptyDir > 0)
        add("enable \u201cDelete emptyDir data\u201d for " + std::to_string(counts.emptyDir));
    if (counts.unmanaged > 0)
        add("enable \u201cForce\u201d for " + std::to_string(counts.unmanaged) + " unmanaged");
    if (counts.daemonSet > 0)
        add("enable \u201cIgnore DaemonSet pods\u201d for " + std::to_string(counts.daemonSet));
    return hints;
}

std::string DrainTexts::blockedLine(std::size_t blocked)
{
    return std::to_string(blocked) + " pod" + (blocked == 1 ? "" : "s") + " block the drain:";
}

std::string DrainTexts::resultMessage(DrainRun::Phase phase, const std::string& nodeName)
{
    switch (phase) {
    case DrainRun::Phase::complete: return "Drain verified complete. " + nodeName + " remains cordoned.";
    case DrainRun::Phase::timedOut:
        return "Drain timed out. Review remaining pods before retrying. No automatic uncordon was performed.";
    case DrainRun::Phase::cancelled:
        return "Drain stopped. Accepted evictions may still terminate. No automatic uncordon was performed.";
    default: break;
    }
    return "Drain not complete. Reload and review the plan. No automatic uncordon was performed.";
}

std::string DrainTexts::dispositionLabel(NodeDrain::Disposition disposition)
{
    using D = NodeDrain::Disposition;
    switch (disposition) {
    case D::evict: return "Evict";
    case D::skipMirror: return "Skip mirror pod";
    case D::skipDaemonSet: return "Skip DaemonSet";
    case D::waitForTermination: return "Wait for deletion";
    case D::blockedDaemonSet: return "DaemonSet blocks drain";
    case D::blockedEmptyDir: return "Local data blocks drain";
    case D::blockedUnmanaged: return "Unmanaged pod blocks drain";
    }
    return {};
}

std::string DrainTexts::scanningText(const std::string& nodeName) { return "Scanning pods on " + nodeName + "\u2026"; }

std::string DrainTexts::footnote(const std::string& nodeName)
{
    return "Draining cordons " + nodeName + " first, then evicts the pods above.";
}

} // namespace dorvane::writes
