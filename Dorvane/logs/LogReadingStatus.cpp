/*
 * Turns counters, flags and connection states into display strings and a button decision. Nothing
 * is cached, so each call reflects the fields as they stand. stateText() holds the shared wording,
 * which mainStatusText() overrides in two cases and detailLines() reuses for each container.
 * anyContainerFailed() drives both failureText() and offersStatusReload(): when it is true, the
 * first returns a text and the second returns false.
 */
#include "Dorvane/logs/LogReadingStatus.h"

#include <algorithm>

namespace dorvane::logs {

using Kind = LogConnectionState::Kind;

std::string LogReadingStatus::stateText(const LogConnectionState& state)
{
    switch (state.kind) {
    case Kind::connecting: return "Connecting to logs\u2026";
    case Kind::streaming: return "Connected \u00B7 Waiting for new lines";
    case Kind::loadingSnapshot: return "Loading previous-instance logs\u2026";
    case Kind::completedSnapshot: return "Previous-instance snapshot complete";
    case Kind::ended: return "Log connection ended";
    case Kind::paused: return "Paused \u00B7 Connections closed";
    case Kind::failed: return state.message;
    }
    return {};
}

std::string LogReadingStatus::mainStatusText() const
{
    // stateText() would return the error's own message here; the main line uses a general sentence
    // instead.
    if (state.kind == Kind::failed)
        return "Log connection failed";
    // Applies only while no lines are held; a snapshot with lines falls through to the plain
    // "complete" text.
    if (state.kind == Kind::completedSnapshot && empty)
        return "Previous instance has no logs. Try the current instance in Log options.";
    return stateText(state);
}

bool LogReadingStatus::anyContainerFailed() const
{
    return std::any_of(containerStates.begin(), containerStates.end(),
                       [](const auto& entry) { return entry.second.isFailed(); });
}

bool LogReadingStatus::offersStatusReload() const
{
    const bool over = state.kind == Kind::completedSnapshot || state.kind == Kind::ended ||
                      state.kind == Kind::paused || state.kind == Kind::failed;
    // The `paused` flag is checked apart from Kind::paused: that kind alone still allows the
    // offer, while the flag blocks it in every state.
    return over && !paused && !anyContainerFailed();
}

std::vector<LogReadingStatus::DetailLine> LogReadingStatus::detailLines() const
{
    std::vector<DetailLine> out;
    // Present even at zero evictions, so the result is never empty.
    out.push_back({std::to_string(historyEvictions) + " older lines left retained history", false});
    // std::map keeps its keys in ascending order.
    for (const auto& [container, containerState] : containerStates)
        out.push_back({container + ": " + stateText(containerState), containerState.isFailed()});
    for (const auto& [container, count] : containerLosses)
        out.push_back({container + ": " + std::to_string(count) + " incoming lines omitted", false});
    return out;
}

std::optional<std::string> LogReadingStatus::omissionText() const
{
    if (droppedLines < 1)
        return std::nullopt;
    return std::to_string(droppedLines) + " incoming lines omitted by buffer limits";
}

std::optional<std::string> LogReadingStatus::failureText() const
{
    if (!anyContainerFailed())
        return std::nullopt;
    return "A container log connection failed. Open connection details, or reload the latest tail.";
}

std::optional<std::string> LogReadingStatus::unreadText() const
{
    // While not following, a text is returned even for a zero count: "0 unread lines".
    if (following)
        return std::nullopt;
    return std::to_string(unread) + " unread lines";
}

} // namespace dorvane::logs
