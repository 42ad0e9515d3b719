// Every text and look of the topology pane, its rows and its node detail: which state fills the
// column, the empty states, the banner naming kinds that could not be listed, a row's chip and
// spoken label, each condition's tint and symbol, and the conditions timeline.
#pragma once

#include "Dorvane/components/SystemColor.h"
#include "Dorvane/detector/ClusterTopologyModel.h"
#include "Dorvane/detector/StuckDeletePaneContent.h"
#include "Dorvane/stores/ConditionHistoryStore.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dorvane::detector {

struct TopologyPaneContent {
    /// What fills the content column, the first that holds.
    enum class State { capiAbsent, unreadable, outline, noClusters, loading };
    static State state(const ClusterTopologyModel& model);

    static EmptyPaneText capiAbsentText();
    static EmptyPaneText noClustersText();
    /// Nothing could be shown and kinds failed: which ones, and why, instead of "No clusters".
    static EmptyPaneText unreadableText(const std::vector<ClusterTopologyModel::KindFailure>& failures);
    /// Above a forest some of whose kinds failed; none when every kind was listed.
    static std::optional<std::string> failureBanner(const std::vector<ClusterTopologyModel::KindFailure>& failures);
    /// "<Kind> (<group>): <reason>".
    static std::string failureLine(const ClusterTopologyModel::KindFailure& failure);
    /// One such line per failed kind.
    static std::string failureLines(const std::vector<ClusterTopologyModel::KindFailure>& failures);

    /// The phase as the server wrote it, or the severity's word when there is none.
    static std::string chipText(const TopologyNode& node);
    /// "<Kind> <name>, <severity word>".
    static std::string rowAccessibilityLabel(const TopologyNode& node);

    static EmptyPaneText nothingSelectedText();
    /// "Leave the topology and select <name> in its <Kind> list".
    static std::string openHelp(const TopologyNode& node);

    struct ConditionLook {
        components::SystemColor tint;
        std::string_view symbol;
        bool operator==(const ConditionLook&) const = default;
    };
    /// Green check for healthy, orange triangle for a problem, gray question mark without a verdict.
    static ConditionLook conditionLook(const details::GenericCondition& condition);

    struct TimelineEntry {
        std::string id;
        std::string type;
        std::string status;
        std::optional<std::string> reason;
        std::optional<std::string> message;
        ConditionTransition::Time time;
        components::SystemColor tint;
        bool operator==(const TimelineEntry&) const = default;
    };
    /// One entry per transition, in the store's order; empty with fewer than two.
    static std::vector<TimelineEntry> timeline(const std::vector<ConditionTransition>& transitions);
};

} // namespace dorvane::detector
