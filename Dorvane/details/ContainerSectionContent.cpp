/*
 * Flattens a container's spec and its optional status into ready-made display texts. The status is
 * first reduced to a symbol, a severity and a text, and the colour follows from that severity. The
 * rows, environment and mounts come from the spec alone, so they are filled even when no status
 * exists. Nothing is kept between calls; the caller passes the time to which ages are counted.
 */
#include "Dorvane/details/ContainerSectionContent.h"
#include "Dorvane/components/JoinedText.h"

#include "Dorvane/components/AgeFormat.h"
#include "Dorvane/components/EnvVarDescription.h"
#include "Dorvane/tables/PodStatusSeverity.h"

namespace dorvane::details {

namespace {

using components::StatusSeverity;

struct State {
    std::string symbol;
    StatusSeverity severity;
    std::string text;
};

// Running decides first, then waiting, then terminated; the others are ignored.
State stateOf(const kube::ContainerStatus* status, kube::Timestamp now)
{
    // A missing status or state reads "no status"; a state that is present but has none of the
    // three parts falls through to "unknown" at the end.
    if (!status || !status->state)
        return {"questionmark.circle", StatusSeverity::unknown, "no status"};
    const auto& state = *status->state;
    if (state.running) {
        std::string text = state.running->startedAt
                               ? "running since " + components::formatAge(*state.running->startedAt, now) + " ago"
                               : "running";
        // Running alone is not enough for green: a container that runs but is not ready gets the
        // warning triangle with the same text.
        if (status->ready)
            return {"checkmark.circle.fill", StatusSeverity::ok, std::move(text)};
        return {"exclamationmark.triangle.fill", StatusSeverity::warning, std::move(text)};
    }
    if (state.waiting) {
        // The severity is judged from an empty reason when there is none, while the text shows
        // "unknown"; the placeholder word never reaches the judgement.
        const std::string reason = state.waiting->reason.value_or("");
        return {"hourglass.circle.fill", tables::podStatusSeverity(reason, "", false),
                "waiting (" + state.waiting->reason.value_or("unknown") + ")"};
    }
    if (state.terminated) {
        const auto& terminated = *state.terminated;
        // Without a reason the exit code stands in: code 137 reads "terminated (exit 137)". The
        // severity below depends on the code alone, so a reason never turns a nonzero exit into a
        // normal end.
        const std::string reason = terminated.reason.value_or("exit " + std::to_string(terminated.exitCode));
        if (terminated.exitCode == 0)
            return {"checkmark.circle", StatusSeverity::inactive, "terminated (" + reason + ")"};
        return {"xmark.octagon.fill", StatusSeverity::error, "terminated (" + reason + ")"};
    }
    return {"questionmark.circle", StatusSeverity::unknown, "unknown"};
}

// Looks at the parts independently of stateOf: a waiting part without a message does not end the
// search, and a terminated part's message is then taken.
std::optional<std::string> stateMessageOf(const kube::ContainerStatus* status)
{
    if (!status || !status->state)
        return std::nullopt;
    const auto& state = *status->state;
    if (state.waiting && state.waiting->message)
        return state.waiting->message;
    if (state.terminated && state.terminated->message)
        return state.terminated->message;
    return std::nullopt;
}

std::string portsText(const std::vector<kube::ContainerPort>& ports)
{
    std::vector<std::string> parts;
    for (const auto& port : ports) {
        // Port 8080 named "http" without a protocol reads "8080/TCP (http)"; TCP is also the
        // Kubernetes default.
        std::string text = std::to_string(port.containerPort) + "/" + port.protocol.value_or("TCP");
        if (port.name)
            text += " (" + *port.name + ")";
        parts.push_back(std::move(text));
    }
    return components::joined(parts, ", ");
}

} // namespace

// Inactive and unknown leave the switch for the gray return, which also catches a value outside
// the enumerators.
components::SystemColor ContainerSectionContent::stateColorOf(StatusSeverity severity)
{
    switch (severity) {
    case StatusSeverity::ok: return components::SystemColor::green;
    case StatusSeverity::progressing: return components::SystemColor::blue;
    case StatusSeverity::warning: return components::SystemColor::orange;
    case StatusSeverity::error: return components::SystemColor::red;
    case StatusSeverity::terminating: return components::SystemColor::purple;
    case StatusSeverity::inactive:
    case StatusSeverity::unknown: break;
    }
    return components::SystemColor::gray;
}

// With cpu 500m and memory 1Gi the text is "cpu=500m, memory=1Gi"; an empty map gives the empty
// text, which is why of() tests for emptiness before adding a row.
std::string ContainerSectionContent::resourceText(const std::map<std::string, std::string>& resources)
{
    std::vector<std::string> parts;
    for (const auto& [name, quantity] : resources) // std::map: ascending by name already
        parts.push_back(name + "=" + quantity);
    return components::joined(parts, ", ");
}

ContainerSectionContent ContainerSectionContent::of(const kube::Container& container,
                                                    const kube::ContainerStatus* status, kube::Timestamp now)
{
    ContainerSectionContent content;
    content.name = container.name;
    // The strings are moved out of this local one by one; the severity is a plain enum and stays
    // readable for the colour lookup.
    auto state = stateOf(status, now);
    content.stateSymbol = std::move(state.symbol);
    content.stateSeverity = state.severity;
    content.stateColor = stateColorOf(state.severity);
    content.stateText = std::move(state.text);
    // Zero restarts leave the badge absent rather than showing a zero.
    if (status && status->restartCount >= 1)
        content.restartBadge = "\u21bb " + std::to_string(status->restartCount);
    content.stateMessage = stateMessageOf(status);

    // The order of these pushes is the order of the rows. Image is pushed unconditionally, with
    // "?" when the spec names none, so the list is never empty.
    content.rows.push_back({"Image", container.image.value_or("?")});
    if (!container.ports.empty())
        content.rows.push_back({"Ports", portsText(container.ports)});
    // Joined with plain spaces and without quoting: "sh", "-c", "echo hi" reads "sh -c echo hi".
    // The text is for reading and cannot be split back into the arguments.
    if (!container.command.empty())
        content.rows.push_back({"Command", components::joined(container.command, " ")});
    if (!container.args.empty())
        content.rows.push_back({"Args", components::joined(container.args, " ")});
    // resources is optional, so it is tested before its maps are touched; requests and limits get
    // their rows independently of each other.
    if (container.resources && !container.resources->requests.empty())
        content.rows.push_back({"Requests", resourceText(container.resources->requests)});
    if (container.resources && !container.resources->limits.empty())
        content.rows.push_back({"Limits", resourceText(container.resources->limits)});

    // The titles are set even for empty lists, giving "0 environment variables" and "0 mounts".
    content.environmentTitle = std::to_string(container.env.size()) + " environment variables";
    for (const auto& variable : container.env)
        content.environment.push_back({variable.name, components::envVarSourceDescription(variable)});
    content.mountsTitle = std::to_string(container.volumeMounts.size()) + " mounts";
    // readOnly is compared with true, so an absent flag counts as writable and adds no " (ro)".
    for (const auto& mount : container.volumeMounts)
        content.mounts.push_back({mount.name, mount.mountPath + (mount.readOnly == true ? " (ro)" : "")});
    return content;
}

} // namespace dorvane::details
