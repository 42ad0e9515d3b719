#include "Dorvane/components/ConnectionDisplayState.h"

namespace dorvane::components {

std::string_view connectionStateSymbolName(ConnectionDisplayState state)
{
    switch (state) {
    case ConnectionDisplayState::live: return "antenna.radiowaves.left.and.right";
    case ConnectionDisplayState::busy: return "ellipsis.circle";
    case ConnectionDisplayState::degraded: return "arrow.trianglehead.clockwise";
    case ConnectionDisplayState::failed: return "xmark.circle.fill";
    case ConnectionDisplayState::contextGone: return "questionmark.folder";
    case ConnectionDisplayState::idle: return "circle";
    }
    return "circle";
}

SystemColor connectionStateColor(ConnectionDisplayState state)
{
    switch (state) {
    case ConnectionDisplayState::live: return SystemColor::green;
    case ConnectionDisplayState::busy: return SystemColor::blue;
    case ConnectionDisplayState::degraded: return SystemColor::orange;
    case ConnectionDisplayState::failed: return SystemColor::red;
    case ConnectionDisplayState::contextGone: return SystemColor::orange;
    case ConnectionDisplayState::idle: return SystemColor::gray;
    }
    return SystemColor::gray;
}

} // namespace dorvane::components
