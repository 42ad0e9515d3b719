// What the pod overview shows for one container: its state (symbol, colour, text, message), the
// restart badge, and the rows of its image, ports, command, resources, environment and mounts.
#pragma once

#include "Dorvane/components/StatusSeverity.h"
#include "Dorvane/components/SystemColor.h"
#include "Platform/kube/models/Pod.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace dorvane::details {

struct ContainerSectionContent {
    struct Row {
        std::string key;
        std::string value;
        friend bool operator==(const Row&, const Row&) = default;
    };

    std::string name;
    std::string stateSymbol;
    components::StatusSeverity stateSeverity = components::StatusSeverity::unknown;
    components::SystemColor stateColor = components::SystemColor::gray;
    std::string stateText;
    std::optional<std::string> restartBadge; // "↻ <n>" from one restart on
    std::optional<std::string> stateMessage; // the waiting, else the terminated part's message
    std::vector<Row> rows;                   // Image always; Ports, Command, Args, Requests, Limits when set
    std::string environmentTitle;            // "<n> environment variables"
    std::vector<Row> environment;            // values masked or named by source, never a Secret's
    std::string mountsTitle;                 // "<n> mounts"
    std::vector<Row> mounts;

    /// `status` is the container's entry of its status list, none when there is none. Ages are
    /// counted to `now`.
    static ContainerSectionContent of(const kube::Container& container, const kube::ContainerStatus* status,
                                      kube::Timestamp now);

    /// "<name>=<quantity>" by name, joined with ", ".
    static std::string resourceText(const std::map<std::string, std::string>& resources);
    /// This section's own palette: ok green, progressing blue, warning orange, error red,
    /// terminating purple, inactive and unknown gray.
    static components::SystemColor stateColorOf(components::StatusSeverity severity);
};

} // namespace dorvane::details
