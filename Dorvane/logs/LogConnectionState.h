// The connection state of one container's log stream, and of a whole capture.
#pragma once

#include <string>
#include <string_view>

namespace dorvane::logs {

struct LogConnectionState {
    enum class Kind { failed, connecting, streaming, loadingSnapshot, completedSnapshot, ended, paused };

    Kind kind = Kind::connecting;
    std::string message; // failed only: the error's description

    static LogConnectionState failed(std::string message) { return {Kind::failed, std::move(message)}; }
    static LogConnectionState connecting() { return {Kind::connecting, {}}; }
    static LogConnectionState streaming() { return {Kind::streaming, {}}; }
    static LogConnectionState loadingSnapshot() { return {Kind::loadingSnapshot, {}}; }
    static LogConnectionState completedSnapshot() { return {Kind::completedSnapshot, {}}; }
    static LogConnectionState ended() { return {Kind::ended, {}}; }
    static LogConnectionState paused() { return {Kind::paused, {}}; }

    bool isFailed() const { return kind == Kind::failed; }
    bool operator==(const LogConnectionState&) const = default;
};

/// "failed", "streaming", ...: for test messages.
std::string_view connectionStateName(LogConnectionState::Kind kind);

} // namespace dorvane::logs
