// The state of a cluster window's connection as its status strip shows it: one symbol and colour per
// state; the words are the caller's.
#pragma once

#include "Dorvane/components/SystemColor.h"

#include <array>
#include <string_view>

namespace dorvane::components {

enum class ConnectionDisplayState {
    live,        // connected, and the selected kind's watch is running
    busy,        // loading the kubeconfig or connecting, or the watch is connecting
    degraded,    // connected, but the watch is reconnecting
    failed,      // the connection or the watch has failed
    contextGone, // the context was removed from the kubeconfig
    idle,        // not connected, or the watch is idle
};

inline constexpr std::array<ConnectionDisplayState, 6> allConnectionDisplayStates{
    ConnectionDisplayState::live,   ConnectionDisplayState::busy,        ConnectionDisplayState::degraded,
    ConnectionDisplayState::failed, ConnectionDisplayState::contextGone, ConnectionDisplayState::idle,
};

std::string_view connectionStateSymbolName(ConnectionDisplayState state);
SystemColor connectionStateColor(ConnectionDisplayState state);

} // namespace dorvane::components
