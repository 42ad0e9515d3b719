// The cluster-wide tools a cluster window can show in place of its resource table, and the registry
// through which the tools that are built into this application make themselves available.
#pragma once

#include "Dorvane/client/ResourceKind.h"

#include <array>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

namespace dorvane::shell {

// In declaration order, which is also the order of every list of modes.
enum class WindowMode { firehose, certificates, helm, detector, topology };

inline constexpr std::array<WindowMode, 5> allWindowModes{WindowMode::firehose, WindowMode::certificates,
                                                           WindowMode::helm, WindowMode::detector,
                                                           WindowMode::topology};

std::string_view rawValue(WindowMode mode);
/// Exactly the five raw values; any other text (also another capitalisation) is no mode.
std::optional<WindowMode> windowModeFromRaw(std::string_view raw);
std::string_view title(WindowMode mode);
/// The symbol name of the mode, as the icon table knows it.
std::string_view symbolName(WindowMode mode);

/// The Cluster API "Cluster" kind, the one kind under which the topology mode is offered.
bool isTopologyKind(const std::optional<client::ResourceKind>& kind);

/// The modes whose panes this application carries. A mode's subsystem installs it; a mode never
/// installed is not offered anywhere (sidebar, View menu, toolbar).
class ModeRegistry {
public:
    void install(WindowMode mode) { installed_.insert(mode); }
    bool isInstalled(WindowMode mode) const { return installed_.contains(mode); }

    /// None while not connected; otherwise the installed modes in declaration order, topology only
    /// while it is available.
    std::vector<WindowMode> availableModes(bool connected, bool topologyAvailable) const;

private:
    std::set<WindowMode> installed_;
};

} // namespace dorvane::shell
