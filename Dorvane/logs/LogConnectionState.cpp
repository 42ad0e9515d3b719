/*
 * Maps a connection kind to a fixed string spelled like its enumerator. The views refer to string
 * literals, so they stay valid for the whole run.
 */
#include "Dorvane/logs/LogConnectionState.h"

namespace dorvane::logs {

std::string_view connectionStateName(LogConnectionState::Kind kind)
{
    switch (kind) {
    case LogConnectionState::Kind::failed: return "failed";
    case LogConnectionState::Kind::connecting: return "connecting";
    case LogConnectionState::Kind::streaming: return "streaming";
    case LogConnectionState::Kind::loadingSnapshot: return "loadingSnapshot";
    case LogConnectionState::Kind::completedSnapshot: return "completedSnapshot";
    case LogConnectionState::Kind::ended: return "ended";
    case LogConnectionState::Kind::paused: return "paused";
    }
    // Reached only by a value outside the enumerators, such as one cast from an integer.
    return "unknown";
}

} // namespace dorvane::logs
