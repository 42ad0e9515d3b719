#include "Dorvane/detector/TopologyPaneContent.h"

#include "Dorvane/components/StatusSeverity.h"

namespace dorvane::detector {

using components::SystemColor;

TopologyPaneContent::State TopologyPaneContent::state(const ClusterTopologyModel& model)
{
    if (model.capiAbsent())
        return State::capiAbsent;
    if (!model.hasLoaded())
        return State::loading;
    if (!model.roots().empty())
        return State::outline;
    return model.failures().empty() ? State::noClusters : State::unreadable;
}

EmptyPaneText TopologyPaneContent::capiAbsentText()
{
    return {"No Cluster API here", "point.3.connected.trianglepath.dotted",
            "This context serves no Cluster (cluster.x-k8s.io) objects. The topology is for management clusters "
            "running Cluster API."};
}

EmptyPaneText TopologyPaneContent::noClustersText()
{
    return {"No clusters", "point.3.connected.trianglepath.dotted",
            "No Cluster API clusters exist on this management cluster yet."};
}

EmptyPaneText TopologyPaneContent::unreadableText(const std::vector<ClusterTopologyModel::KindFailure>& failures)
{
    return {"Topology could not be read", "exclamationmark.triangle",
            counted(std::int64_t(failures.size()), "kind") +
                " could not be listed, so there is nothing to show. It is read again every 4 s."};
}

std::optional<std::string> TopologyPaneContent::failureBanner(const std::vector<ClusterTopologyModel::KindFailure>& failures)
{
    if (failures.empty())
        return std::nullopt;
    return "Not shown, could not be listed:\n" + failureLines(failures);
}

std::string TopologyPaneContent::failureLines(const std::vector<ClusterTopologyModel::KindFailure>& failures)
{
    std::string text;
    for (const auto& failure : failures)
        text += (text.empty() ? "" : "\n") + failureLine(failure);
    return text;
}

std::string TopologyPaneContent::failureLine(const ClusterTopologyModel::KindFailure& failure)
{
    return failure.kind.kind + " (" + failure.kind.group + "): " + failure.reason;
}

std::string TopologyPaneContent::chipText(const TopologyNode& node)
{
    if (node.phase && !node.phase->empty())
        return *node.phase;
    return std::string(components::severityLabel(node.severity));
}

std::string TopologyPaneContent::rowAccessibilityLabel(const TopologyNode& node)
{
    return node.kind.kind + " " + node.name + ", " + std::string(components::severityLabel(node.severity));
}

EmptyPaneText TopologyPaneContent::nothingSelectedText()
{
    return {"Nothing selected", "square.dashed", "Select a node in the topology to see its conditions."};
}

std::string TopologyPaneContent::openHelp(const TopologyNode& node)
{
    return "Leave the topology and select " + node.name + " in its " + node.kind.kind + " list";
}

TopologyPaneContent::ConditionLook TopologyPaneContent::conditionLook(const details::GenericCondition& condition)
{
    const auto problem = condition.resource.isProblem(condition.type, condition.status);
    if (!problem)
        return {SystemColor::gray, "questionmark.circle.fill"};
    if (*problem)
        return {SystemColor::orange, "exclamationmark.triangle.fill"};
    return {SystemColor::green, "checkmark.circle.fill"};
}

std::vector<TopologyPaneContent::TimelineEntry> TopologyPaneContent::timeline(const std::vector<ConditionTransition>& transitions)
{
    std::vector<TimelineEntry> entries;
    if (transitions.size() < 2)
        return entries;
    for (const auto& transition : transitions) {
        const SystemColor tint = transition.status == "True"    ? SystemColor::green
                                 : transition.status == "False" ? SystemColor::orange
                                                                : SystemColor::gray;
        entries.push_back({transition.id, transition.type, transition.status, transition.reason, transition.message,
                           transition.transitionTime.value_or(transition.observedAt), tint});
    }
    return entries;
}

} // namespace dorvane::detector
